// The lip-sync module's raw-track bone codec (same behaviour as the vendor module's).
#pragma once

#include "VisemeSDKBoneCompressionCodec.h"

UCLASS()
class UATLAnimBoneCompressibleCodec : public URawTrackBoneCompressionCodec
{
	GENERATED_BODY()
	VESK_CLASS(UATLAnimBoneCompressibleCodec, URawTrackBoneCompressionCodec)
};
