// The event context: the event actor and the collide actor that the
// running action refers to ("Event Actor", "Collide Actor"). Every running
// action pushes the context it finds and sets its own, and pops it when it
// ends, so a nested action (an event fired by an action or a script) sees
// its own actors and the outer one finds its own again. Outside every
// action both are null, and every reader must take that into account.
#pragma once

class Actor;

Actor* currentEventActor();
Actor* currentCollideActor();
void pushEventContext();
void popEventContext();
// Sets the context of the action that starts (after pushEventContext).
void setEventContext(Actor* eventActor, Actor* collideActor);
