// The per-frame update of actors: paths or velocities, following the mouse,
// Draw Actor, the out-of-vision test, the end of a MoveTo, the animation
// step, and the frame tick's actor steps built on it.
#pragma once

class Actor;

// One actor's update in its order.
void UpdateActorFrame(Actor* actor);
// UpdateActorFrame for every clone of every name, over a snapshot: actors
// made during the walk wait for the next frame, actors gone are skipped.
void UpdateActorFrames();
// The anterior positions of the actors in view, then the view's once more.
void SaveAnteriorPositions();
