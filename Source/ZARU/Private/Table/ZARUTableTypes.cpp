/*
 * Registers the table row structs and their fields under /Script/ZARU; a new field has to be
 * listed here as well to be known to reflection.
 */
#include "Table/ZARUTableTypes.h"
#include "Character/MetaHumanCharacter.h"
#include "Animation/Skeleton.h"
#include "Animation/PoseAsset.h"
#include "Engine/Texture2D.h"

IMPLEMENT_VESK_STRUCT(FDataTableBase, "/Script/ZARU")
{
	VESK_PROPERTY(ID);
	VESK_PROPERTY(Icon);
	VESK_PROPERTY(Name);
	VESK_PROPERTY(Price);
}

IMPLEMENT_VESK_STRUCT(FMetaHumanCharacterTable, "/Script/ZARU")
{
	VESK_PROPERTY(HumanCharacter);
	VESK_PROPERTY(PoseID);
}

IMPLEMENT_VESK_STRUCT(FPoseTable, "/Script/ZARU")
{
	VESK_PROPERTY(ID);
	VESK_PROPERTY(Skeleton);
	VESK_PROPERTY(PoseAsset);
}
