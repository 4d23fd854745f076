/*
 * Registers the listener's handlers, which Listen binds to dynamic delegates.
 */
#include "HotUpdateTestListener.h"

IMPLEMENT_VESK_CLASS(UHotUpdateTestListener, "/Script/VeskHotUpdateTests")
{
	VESK_FUNCTION(OnVersion);
	VESK_FUNCTION(OnRealTime);
	VESK_FUNCTION(OnProgress);
	VESK_FUNCTION(OnComplete);
}
