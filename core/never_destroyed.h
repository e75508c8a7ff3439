// A global built by the dynamic initialisers, before main, and never
// destroyed: the exit's destructors may run while another thread, or the
// destructor of another global, still uses it. Unlike a function-local
// static it is reached with no guard. No initialiser of another global may
// use it.
#pragma once

template <class T> union NeverDestroyed {
    T value;
    NeverDestroyed() : value() {}
    ~NeverDestroyed() {}
};
