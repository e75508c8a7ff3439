/*
 * Points at the steps in use; the pointer is never null, and the caller keeps ownership.
 */
#include "runtime/program_frame_seam.h"

namespace {

FrameCollaborators doNothing;
FrameCollaborators* current = &doNothing;

}  // namespace

FrameCollaborators& frameCollaborators()
{
    return *current;
}

void setFrameCollaborators(FrameCollaborators* collaborators)
{
    current = collaborators ? collaborators : &doNothing;
}
