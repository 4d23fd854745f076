// Stand-in for the engine's FReply: whether a widget's input handler took
// the event (so it goes no further).
#pragma once

#include "CoreMinimal.h"

class FReply
{
public:
	static FReply Handled() { return FReply(true); }
	static FReply Unhandled() { return FReply(false); }
	bool IsEventHandled() const { return bHandled; }

private:
	explicit FReply(bool bInHandled) : bHandled(bInHandled) {}
	bool bHandled;
};
