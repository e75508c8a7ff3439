// The prototype collection: while the host compiles global code it may
// hand the parser a collection that receives the header of every function
// the code defines, as a declaration text ("int add(int a, int b);"), so
// that the declarations can be compiled again on their own. Only the
// authoring side collects: nothing is collected while the game controller
// is in game mode or runs a packed game.
#pragma once
#include <string>

class PrototypeCollection {
public:
    virtual void addPrototype(const char* text) = 0;

protected:
    ~PrototypeCollection() = default;
};

// The collection in use (null: none, the default).
void setPrototypeCollection(PrototypeCollection* collection);

// The front end's prototypesCollectable (front_state.h) is installed by
// the game runtime: true while the game controller is neither in game mode
// nor running a packed game. Unset, nothing stops collecting.

// True when a definition's header would be collected now.
bool collectingPrototypes();
// Hands a header (the text from the declaration's first word up to the
// ')' before the body) to the collection with ';' appended; headers longer
// than 255 characters are left out.
void collectPrototype(const std::string& header);
