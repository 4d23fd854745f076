// What the vendor module's action tests share: an engine running in virtual
// frames on an empty map in a temporary project, the API manager it made,
// and a stand-in for a Blueprint graph (the latent calls' callback target
// with its world, and the stream node's pin handlers), recording in order.
#pragma once

#include "EngineTestHarness.h"
#include "VisemeSDKAPIManager.h"
#include "VisemeSDKTestSupport.h"

#include <fstream>

namespace VendorTest
{
	// What happened, in order ("node fired 7", "A deleted", ...).
	TArray<FString>& Events();
	inline std::string Joined(const TArray<FString>& Lines) { return VisemeSDKTest::Utf8(FString::Join(Lines, TEXT(", "))); }
}

UCLASS()
class UVendorTestNode : public UObject
{
	VESK_CLASS(UVendorTestNode, UObject)
public:
	virtual UWorld* GetWorld() const override { return World; }
	UFUNCTION() void OnDone(int32 Linkage) { ++Fired; VendorTest::Events().Add(Name + FString::Printf(TEXT(" fired %d"), Linkage)); }

	struct FPin
	{
		FString Pin;
		UAnimSequence* Animation = nullptr;
		UATLStreamBuffer* Buffer = nullptr;
		bool bSuccess = false;
		FString Error;
	};
	UFUNCTION() void OnStarted(UAnimSequence* A, UATLStreamBuffer* B, bool bSuccess, FString Error) { Record(TEXT("Started"), A, B, bSuccess, Error); }
	UFUNCTION() void OnChunk(UAnimSequence* A, UATLStreamBuffer* B, bool bSuccess, FString Error) { Record(TEXT("Chunk"), A, B, bSuccess, Error); }
	UFUNCTION() void OnCompleted(UAnimSequence* A, UATLStreamBuffer* B, bool bSuccess, FString Error) { Record(TEXT("Completed"), A, B, bSuccess, Error); }
	void Record(const TCHAR* Pin, UAnimSequence* A, UATLStreamBuffer* B, bool bSuccess, const FString& Error)
	{
		Pins.Add(FPin{Pin, A, B, bSuccess, Error});
		Held.Add(A);
		Held.Add(B);
	}
	int32 Count(const TCHAR* Pin) const { return Pins.FilterByPredicate([Pin](const FPin& P) { return P.Pin == Pin; }).Num(); }

	UWorld* World = nullptr;
	FString Name;
	int32 Fired = 0;
	TArray<FPin> Pins;
	UPROPERTY() TArray<UObject*> Held;
	// Where the latent calls write their outputs, as a graph's variables would
	// be: the collector sees what they hold.
	UPROPERTY() FVisemeSDKTTSOutput TTSOut;
	UPROPERTY() FVisemeSDKATLOutput ATLOut;
	UPROPERTY() FVisemeSDKComboOutput ComboOut;
};

namespace VendorTest
{
	class FEngine
	{
	public:
		FEngine()
		{
			Events().Reset();
			std::filesystem::create_directories(Project.Folder + "/Content/Maps");
			std::ofstream(Project.Folder + "/Content/Maps/Empty.json") << "{ \"Type\": \"Map\" }";
			std::ofstream(Project.Folder + "/Config/DefaultEngine.ini") << "[/Script/EngineSettings.GameMapsSettings]\nGameDefaultMap=/Game/Maps/Empty\n";
			(void)UVisemeSDKAPIManager::StaticClass();
			Harness = MakeUnique<FVeskEngineTestHarness>(VisemeSDKTest::Wide(Project.Folder + "/"));
			bStarted = Harness->Start();
			Manager = UVisemeSDKAPIManager::GetVisemeSDKAPIManager();
		}
		~FEngine()
		{
			for (UVendorTestNode* Node : Nodes)
			{
				Node->RemoveFromRoot();
			}
			Harness->Stop();
			CollectGarbage();
		}
		bool IsReady() const { return bStarted && Manager; }

		UVendorTestNode* Node(const FString& Name)
		{
			UVendorTestNode* Made = NewObject<UVendorTestNode>();
			Made->AddToRoot();
			Made->World = Harness->GetWorld();
			Made->Name = Name;
			Nodes.Add(Made);
			return Made;
		}
		void Forget(UVendorTestNode* Node)
		{
			Nodes.Remove(Node);
			Node->RemoveFromRoot();
		}
		// Frames until Done() holds; false when it did not within the bound.
		bool RunUntil(TFunctionRef<bool()> Done) { return Harness->RunUntil(Done, 1.f / 30.f, 10000000, 60.0); }

		VisemeSDKTest::FTempProject Project;
		TUniquePtr<FVeskEngineTestHarness> Harness;
		UVisemeSDKAPIManager* Manager = nullptr;
		TArray<UVendorTestNode*> Nodes;
		bool bStarted = false;
	};
}
