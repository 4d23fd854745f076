/*
 * Holds the shared event log and registers the recording node's properties and handlers, so the
 * collector and delegates can find them.
 */
#include "VendorTestHarness.h"

TArray<FString>& VendorTest::Events()
{
	static TArray<FString> Log;
	return Log;
}

IMPLEMENT_VESK_CLASS(UVendorTestNode, "/Script/VisemeSDKTests")
{
	VESK_PROPERTY(Held);
	VESK_PROPERTY(TTSOut);
	VESK_PROPERTY(ATLOut);
	VESK_PROPERTY(ComboOut);
	VESK_FUNCTION(OnDone);
	VESK_FUNCTION(OnStarted);
	VESK_FUNCTION(OnChunk);
	VESK_FUNCTION(OnCompleted);
}
