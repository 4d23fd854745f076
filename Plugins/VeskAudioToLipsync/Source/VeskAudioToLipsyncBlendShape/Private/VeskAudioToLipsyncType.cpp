/*
 * Registers the lip-sync wire structs with their members under one script path, and supplies the
 * constructors of the two request structs whose defaults are made at run time or taken from the
 * constants here. A struct held by another is registered ahead of its holder, from the eye and
 * neck settings up to FVeskATLRequest, and from FVeskATLBones up to FVeskATLResponse. The member
 * lists are written by hand in the header's declaration order, so a UPROPERTY added there needs
 * its own VESK_PROPERTY line here.
 */
#include "VeskAudioToLipsyncType.h"

#include "UObject/Class.h"

namespace
{
	// No plugin manager and no culture system run in these programs, so the
	// values they would report are their fall-backs.
	const TCHAR* const PluginVersionFallback = TEXT("1.5.7");
	const TCHAR* const CultureFallback = TEXT("zh-CN");
}

// Each default-built envelope gets its own ID, while a copy keeps the ID of its source.
FVeskIORequestData::FVeskIORequestData()
	: ID(FGuid::NewGuid())
{
}

// Sets just the two texts the header leaves without an initialiser; the other members keep their
// header defaults, such as OS "Windows" and Latency 0.
FVeskIORequestMeta::FVeskIORequestMeta()
	: PluginVersion(PluginVersionFallback)
	, Local(CultureFallback)
{
}

IMPLEMENT_VESK_STRUCT(FVeskATLRequestParam, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(ID);
	VESK_PROPERTY(Index);
	VESK_PROPERTY(Token);
}

IMPLEMENT_VESK_STRUCT(FEyeMovementParameters, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(bEyeMovementMode);
}

IMPLEMENT_VESK_STRUCT(FNeckMovementParameters, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(bNeckMovementMode);
}

IMPLEMENT_VESK_STRUCT(FVeskATLInfo, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(Platform);
	VESK_PROPERTY(RigVersion);
	VESK_PROPERTY(RigType);
	VESK_PROPERTY(Engine);
	VESK_PROPERTY(AnswerFormat);
	VESK_PROPERTY(ExplicitEmotion);
	VESK_PROPERTY(EyeMovementParameters);
	VESK_PROPERTY(NeckMovementParameters);
}

IMPLEMENT_VESK_STRUCT(FVeskIOAttributes, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(Atl);
}

IMPLEMENT_VESK_STRUCT(FVeskIORequestData, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(ID);
	VESK_PROPERTY(Type);
	VESK_PROPERTY(Attributes);
}

IMPLEMENT_VESK_STRUCT(FVeskIORequestMeta, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(Platform);
	VESK_PROPERTY(PlatformVersion);
	VESK_PROPERTY(bEditor);
	VESK_PROPERTY(PluginVersion);
	VESK_PROPERTY(OS);
	VESK_PROPERTY(Local);
	VESK_PROPERTY(PrevType);
	VESK_PROPERTY(PrevSize);
	VESK_PROPERTY(Latency);
	VESK_PROPERTY(PrevAudioLength);
}

IMPLEMENT_VESK_STRUCT(FVeskATLRequest, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(Data);
	VESK_PROPERTY(Meta);
}

IMPLEMENT_VESK_STRUCT(FVeskATLBones, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(BoneName);
	VESK_PROPERTY(BoneValue);
}

IMPLEMENT_VESK_STRUCT(FVeskFaceFrames, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(Blendshapes);
	VESK_PROPERTY(Bones);
}

IMPLEMENT_VESK_STRUCT(FVeskATLResponse, "/Script/VeskAudioToLipsyncBlendShape")
{
	VESK_PROPERTY(Version);
	VESK_PROPERTY(Platform);
	VESK_PROPERTY(FPS);
	VESK_PROPERTY(Frames);
	VESK_PROPERTY(BlendShapesNames);
	VESK_PROPERTY(BonesNames);
}
