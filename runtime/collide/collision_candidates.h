// The collision pass's candidates: snapshots of the in-vision lists, and a
// walk over one of them that passes over the candidates that cannot fire
// anything.
//
// A candidate can fire an event only when its box (image and tile bounds)
// meets the testing actor's, or when the pair is in either collision set.
// A grid of the in-vision actors' boxes finds the first kind. The boxes are
// read again whenever the node tree's change count has moved since they
// were read (a record moved an actor, changed an image, made or ended one),
// and the grid is patched for the boxes that differ; so at each candidate's
// turn the walk knows exactly the candidates whose boxes meet the actor's
// as they are then, and tests them (and the partners) in list order: the
// events and their order are those of testing every candidate.
//
// The lists and the grid are made when first needed and kept while the
// view holds the same actors; a walk keeps the lists it started with.
#pragma once
#include "core/serial_partners.h"
#include "runtime/events/action_table.h"
#include "runtime/world/actor.h"
#include <cstdint>
#include <memory>
#include <vector>

class vekString;

namespace collision {

struct CandidateList;
using Candidates = std::shared_ptr<const CandidateList>;

Candidates allInVision();
Candidates inVisionOf(const vekString& name);
// inVisionOf(chain->targets[i].name), kept for the chain itself.
Candidates inVisionOf(const Action::CollisionChainRef& chain, size_t i);

// Once at the start of each pass.
void startPass();
// Off, every candidate is tested.
void setBroadPhase(bool on);

using PairTest = void (*)(Actor* actor, Actor* other);
// The partner lists whose partners of the actor name its pairs in either
// collision set whose boxes may no longer meet (or more: each is tested in
// full).
struct PartnerSets {
    const SerialPartners* sets[2];
};
using PartnersOf = PartnerSets (*)();
// Calls test(actor, candidate) for each candidate of the list other than the
// actor itself that is live at its turn, in list order, while the actor
// lives; passes over those that cannot fire anything. The partners are read again with the boxes: a pair
// joins a set only when it is tested, so in between they can only grow too
// many.
void testEach(const ActorRef& self, const Candidates& list, PartnersOf partnersOf, PairTest test);

}  // namespace collision
