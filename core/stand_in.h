// The program's services are plain structures, one per layer that owns
// some (coreServices(), worldServices(), eventServices(), gameServices()),
// each member a pointer to an interface or a function with a working
// default. A test or a bench that needs its own version of one takes it
// through a StandIn, the one way to replace a service: it puts the stand-in
// in the member's place and gives back what was there when it is restored
// or goes out of scope, so stand-ins nested in one another unwind in order.
// Start-up code that installs a layer's real implementation assigns the
// member directly, for the program's life.
#pragma once

template <class T> class StandIn {
public:
    StandIn() = default;
    StandIn(T& service, T standIn) { put(service, standIn); }
    ~StandIn() { restore(); }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    // Gives back what this one replaced, then puts standIn in service.
    void put(T& service, T standIn)
    {
        restore();
        slot = &service;
        saved = service;
        service = standIn;
    }
    // Gives back what the stand-in replaced; nothing when none is in.
    void restore()
    {
        if (slot) *slot = saved;
        slot = nullptr;
    }

private:
    T* slot = nullptr;
    T saved{};
};

// A stand-in of another type than the service (a derived class, a lambda)
// stands in as the service's type.
template <class T, class U> StandIn(T&, U) -> StandIn<T>;
