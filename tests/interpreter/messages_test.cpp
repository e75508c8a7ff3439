// The senders: prefixes, flags, lengths, and texts passed through as they are.
#include "tests/interpreter/assembler.h"
#include "interpreter/vm/state.h"

namespace {

// Sends messages through each path and compares the captured text exactly. After a first error,
// later errors are dropped while warnings still pass.
class MessagesTest : public VmTest {};

TEST_F(MessagesTest, OnlyTheFirstErrorOfAUnitIsSent)
{
    reportError("Expected %s", ";");
    reportError("Expected %s", ")");
    reportWarning("Unused %s", "x");
    EXPECT_EQ(messages(), "Error line 0: Expected ;\nWarning line 0: Unused x\n");
    EXPECT_EQ(interp->messages.errorFlag, 1);
    EXPECT_EQ(interp->messages.errorReportedFlag, 1);
}

TEST_F(MessagesTest, PercentSignsInArgumentsAndTheDefaultSinkStayAsTheyAre)
{
    reportError("Unknown identifier %s", "100%d");
    // The percent sign comes from an argument, so it must not be read as a format again on its way
    // to the sink.
    EXPECT_EQ(messages(), "Error line 0: Unknown identifier 100%d\n");
    testing::internal::CaptureStderr();
    printToStderr("50% done %s\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "50% done %s\n");
}

TEST_F(MessagesTest, LongTextsAreCutNotLost)
{
    std::string name(3000, 'n');
    sendMessage("Link error: undefined function :-> %s\n", name.c_str());
    // 3000 characters exceed both limits, so each text must arrive at exactly its sender's
    // maximum.
    EXPECT_EQ(messages().size(), static_cast<size_t>(kSendMessageMax));
    messages().clear();
    reportRuntimeMessage(name.c_str());
    EXPECT_EQ(messages().size(), static_cast<size_t>(kRuntimeMessageMax));
    // Neither of these two senders raises the error flag.
    EXPECT_EQ(interp->messages.errorFlag, 0);
}

}  // namespace
