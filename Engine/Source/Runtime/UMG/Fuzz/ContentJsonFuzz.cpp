// Any bytes as a content file, loaded by its path as the client loads its
// skeletons, pose assets and widget layouts: the loader its "Type" names
// reads it, a pose asset finds its skeleton, and a widget class that loads
// builds its layout in a new widget. Each run's asset is dropped again.
#include "CoreMinimal.h"
#include "Animation/PoseAsset.h"
#include "Animation/Skeleton.h"
#include "Blueprint/UserWidget.h"
#include "Containers/StringConv.h"
#include "Content/VeskContent.h"
#include "Logging/LogSinks.h"
#include "Misc/Paths.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "VeskFuzzSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace
{
	// A project folder whose content is the fuzzed file beside a skeleton and
	// a widget layout it may name.
	struct FFuzzProject
	{
		FVeskFuzzTempFolder Folder{"vesk-content-fuzz", {"Content/Fuzz"}};
		const std::string& Dir = Folder.Dir;
		std::string Asset = Dir + "/Content/Fuzz/Asset.json";
		FFuzzProject()
		{
			std::ofstream(Dir + "/Content/Fuzz/Face_Skeleton.json")
				<< R"({"Type":"Skeleton","Bones":[{"Name":"root"},{"Name":"head","Parent":"root","Translation":[0,0,8]}],"Curves":["CTRL_jawOpen","CTRL_blink"]})";
			std::ofstream(Dir + "/Content/Fuzz/Parent_BP.json")
				<< R"({"Type":"WidgetBlueprint","ParentClass":"/Script/UMG.UserWidget","WidgetTree":{"Class":"CanvasPanel","Name":"Root","Children":[{"Class":"TextBlock","Name":"Label","Properties":{"Text":"Hi"}}]},"Animations":[{"Name":"Show","Length":0.5}]})";
			FPaths::SetProjectDirForTesting(VeskUtf8ToString(Dir + "/"));
			FVeskLogSinks::SetConsoleEnabled(false);
			FVeskContent::Install();
		}
	};

	// Everything the run loaded from the fuzzed file leaves its path and is collected.
	void DropAsset()
	{
		if (UPackage* Package = FindObject<UPackage>(nullptr, TEXT("/Game/Fuzz/Asset")))
		{
			TArray<UObject*> Objects;
			GetObjectsWithOuter(Package, Objects, true);
			for (UObject* Object : Objects)
			{
				Object->ClearFlags(RF_Standalone);
			}
			FVeskContent::ForgetLoadedAssets();
		}
		CollectGarbage();
	}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	static FFuzzProject Project;
	if (FILE* File = std::fopen(Project.Asset.c_str(), "wb"))
	{
		std::fwrite(Data, 1, Size, File);
		std::fclose(File);
	}
	UObject* Asset = FVeskContent::LoadAsset(TEXT("/Game/Fuzz/Asset"));
	if (USkeleton* Skeleton = Cast<USkeleton>(Asset))
	{
		const FReferenceSkeleton& Reference = Skeleton->GetReferenceSkeleton();
		for (int32 Bone = 0; Bone < Reference.GetNum(); ++Bone)
		{
			const int32 Parent = Reference.GetParentIndex(Bone);
			VeskFuzzCheck(Parent < Bone);
		}
	}
	else if (UPoseAsset* Pose = Cast<UPoseAsset>(Asset))
	{
		TArray<float> Values;
		for (int32 Index = 0; Pose->GetCurveValues(Index, Values); ++Index)
		{
			VeskFuzzCheck(Values.Num() == Pose->GetNumCurves());
		}
	}
	if (UClass* Class = Cast<UClass>(FVeskContent::LoadAsset(TEXT("/Game/Fuzz/Asset.Asset_C"), UClass::StaticClass())))
	{
		if (Class->IsChildOf(UUserWidget::StaticClass()) && !Class->HasAnyClassFlags(CLASS_Abstract))
		{
			if (UUserWidget* Widget = VeskCreateWidget(GetTransientPackage(), Class))
			{
				Widget->GetWidgetFromName(TEXT("Label"));
			}
		}
	}
	DropAsset();
	return 0;
}
