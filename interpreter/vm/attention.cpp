#include "interpreter/vm/attention.h"

#include "interpreter/vm/code.h"
#include "interpreter/vm/state.h"

std::atomic<void*> dispatchTable[kDispatchTableSize];

namespace {

// What the entries hold while the flag is down; written once, before
// `attentionTarget` publishes it.
void* handlersOf[kDispatchTableSize];
std::atomic<void*> attentionTarget{nullptr};

// The instructions through which a run can go round for ever.
bool mayGoRound(int32_t dispatch)
{
    if (dispatch >= kOpcodeTableSize) return true;
    const OpcodeInfo& info = opcodeInfo(dispatch);
    return info.name && (info.operand == OpOperand::Jump || info.operand == OpOperand::Table || dispatch == op::CALL ||
                         dispatch == op::LONGJMP);
}

// Each watched entry to the attention handler (`to` set) or back to its
// own handler.
void redirectWatched(void* to)
{
    for (int32_t n = 0; n < kDispatchTableSize; ++n)
        if (mayGoRound(n)) dispatchTable[n].store(to ? to : handlersOf[n], std::memory_order_relaxed);
}

// The entries after the flag was raised: they lead to the attention
// handler once it is installed.
void followRaisedFlag()
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (void* to = attentionTarget.load(std::memory_order_acquire)) redirectWatched(to);
}

}  // namespace

void installDispatchHandlers(void* const* handlers, void* attentionHandler)
{
    for (int32_t n = 0; n < kDispatchTableSize; ++n) {
        handlersOf[n] = handlers[n];
        dispatchTable[n].store(handlers[n], std::memory_order_relaxed);
    }
    attentionTarget.store(attentionHandler, std::memory_order_release);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (interp->vm.attention.load(std::memory_order_relaxed)) redirectWatched(attentionHandler);
}

void* dispatchHandler(int32_t dispatch)
{
    return handlersOf[dispatch];
}

void requestScriptAttention()
{
    static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<void*>::is_always_lock_free,
                  "a signal handler raises the flag");
    interp->vm.attention.store(1, std::memory_order_relaxed);
    followRaisedFlag();
}

void lowerScriptAttention()
{
    std::atomic<uint32_t>& attention = interp->vm.attention;
    attention.store(0, std::memory_order_relaxed);
    if (attentionTarget.load(std::memory_order_acquire)) redirectWatched(nullptr);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (attention.load(std::memory_order_relaxed)) followRaisedFlag();
}
