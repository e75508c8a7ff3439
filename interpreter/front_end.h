// Connects the front end (preprocessor, lexer, parser, types) to the
// interpreter core. Call once, before initInterpreter.
#pragma once

void installFrontEnd();
