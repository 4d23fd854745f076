// Records, the content object and what the module registers.
#include "HttpTestSupport.h"
#include "Misc/FileHelper.h"
#include "Modules/ModuleManager.h"
#include "UObject/GarbageCollection.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"
#include "VeskHTTP.h"
#include "VeskHTTPFunctionLibrary.h"

#include <filesystem>

using namespace VeskHttpTest;

namespace
{
	// Looks everything up by path, as reflection does, so a type left out of registration is found
	// here.
	TEST(VeskHTTPTypes, EveryClassStructAndEnumIsRegisteredUnderTheModulePackage)
	{
		EXPECT_EQ(UClass::FindClassByPath(TEXT("/Script/VeskHTTP.VeskHttpContent")), UVeskHttpContent::StaticClass());
		EXPECT_EQ(UClass::FindClassByPath(TEXT("/Script/VeskHTTP.VeskHTTPFunctionLibrary")), UVeskHTTPFunctionLibrary::StaticClass());
		// Registered names go without the C++ prefix: FVeskHttpBase is found as "VeskHttpBase".
		for (const TCHAR* Path : {TEXT("/Script/VeskHTTP.VeskHttpBase"), TEXT("/Script/VeskHTTP.VeskHttpRequest"), TEXT("/Script/VeskHTTP.VeskHttpResponse"), TEXT("/Script/VeskHTTP.VeskHTTPBPResponseDelegate")})
		{
			EXPECT_NE(UScriptStruct::FindStructByPath(Path), nullptr) << Utf8(Path);
		}
		EXPECT_EQ(Utf8(StaticEnum<FVeskHttpStarte>()->GetNameStringByValue(3)), "Failed_ConnectionError");
		EXPECT_EQ(Utf8(StaticEnum<EVeskHTTPVerbType>()->GetNameStringByValue(3)), "VESK_DELETE");
		EXPECT_EQ(Utf8(StaticEnum<EHTTPRequestType>()->GetNameStringByValue(1)), "MULTPLE");
		static_assert(sizeof(FVeskHttpStarte) == 1 && sizeof(EVeskHTTPVerbType) == 1);
		// Checked at compile time: both enums must use the same numbers, so a value added or moved
		// on one side stops the build instead of turning one status into another.
		static_assert(int(FVeskHttpStarte::NotStarted) == EHttpRequestStatus::NotStarted && int(FVeskHttpStarte::Processing) == EHttpRequestStatus::Processing
			&& int(FVeskHttpStarte::Failed) == EHttpRequestStatus::Failed && int(FVeskHttpStarte::Failed_ConnectionError) == EHttpRequestStatus::Failed_ConnectionError
			&& int(FVeskHttpStarte::Succeeded) == EHttpRequestStatus::Succeeded);
	}

	// Covers a request that never got an engine object: the fill functions accept null and leave
	// the record as it was constructed.
	TEST(VeskHTTPTypes, RecordsWithoutAnEngineObjectKeepTheirDefaults)
	{
		FVeskHttpRequest Request;
		FVeskHttpResponse Response;
		FillRequestSnapshot(nullptr, Request);
		FillResponseSnapshot(nullptr, Response);
		// -1 stands for unknown, which keeps it apart from a real length or time of 0.
		EXPECT_EQ(Request.ContentLength, -1);
		EXPECT_EQ(Request.ElapsedTime, -1.0f);
		EXPECT_EQ(Request.Status, FVeskHttpStarte::NotStarted);
		EXPECT_EQ(Response.ResponseCode, -1);
		EXPECT_EQ(Response.ContentLength, -1);
		EXPECT_TRUE(Response.URL.IsEmpty());
		EXPECT_EQ(Response.AllHeaders.Num(), 0);
		// Content is set even without a response, so a caller can ask HasPayload() without a null
		// check.
		ASSERT_NE(Response.Content, nullptr);
		EXPECT_FALSE(Response.Content->HasPayload());
		EXPECT_EQ(Response.Content->GetContent().Num(), 0);
		EXPECT_FALSE(Response.Content->Save(TEXT("/nonexistent-folder/x")));

		// Each record made by default has its own content object; copies share it.
		FVeskHttpResponse Other;
		EXPECT_NE(Other.Content, Response.Content);
		const FVeskHttpResponse Copy = Response;
		EXPECT_EQ(Copy.Content, Response.Content);
	}

	// Shows that module shutdown leaves no manager behind and that Get() then makes an empty one.
	TEST(VeskHTTPTypes, ModuleShutDownDestroysTheManager)
	{
		FVeskHTTPManage* First = FVeskHTTPManage::Get();
		EXPECT_EQ(FVeskHTTPManage::Get(), First);
		FVeskHTTPModule Module;
		Module.StartupModule();
		Module.ShutdownModule();
		// First dangles from here on. It is not compared with Second, because a new manager may
		// get the old address; the empty state below is the proof instead.
		FVeskHTTPManage* Second = FVeskHTTPManage::Get();
		EXPECT_EQ(Second->GetNumActions(), 0);
		EXPECT_TRUE(FVeskHTTPManage::Get()->GetHandleByLastExecutionRequest().IsNone());
		FVeskHTTPManage::Destroy();
		// A second call in a row finds no manager and must do nothing.
		FVeskHTTPManage::Destroy();
	}

	// The content object keeps the response alive: a kept record reads its
	// bytes after the request, its action and the manager are gone (ASan
	// would see freed memory otherwise).
	class VeskHTTPContent : public HttpLibraryTest
	{
	};

	TEST_F(VeskHTTPContent, AKeptResponseOutlivesItsRequestActionAndManager)
	{
		FNativeRecorder Uploaded;
		ASSERT_TRUE(FVeskHTTPManage::Get()->PutObjectFromBuffer(Uploaded.Delegates(), StorageUrl("/bucket/kept.bin"), Bytes("kept body bytes")));
		ASSERT_TRUE(TickUntil([&] { return Uploaded.AllCompletes == 1; }));

		FNativeRecorder Fetched;
		ASSERT_TRUE(FVeskHTTPManage::Get()->GetObjectToMemory(Fetched.Delegates(), StorageUrl("/bucket/kept.bin")));
		ASSERT_TRUE(TickUntil([&] { return Fetched.AllCompletes == 1; }));
		ASSERT_EQ(Fetched.Completions.size(), 1u);
		// A plain pointer does not keep a UObject alive, so the object is rooted before the record
		// that refers to it is cleared.
		UVeskHttpContent* Content = Fetched.Completions[0].Response.Content;
		Content->AddToRoot();
		// Takes the other holders away one after another: this tick drops the finished action,
		// Destroy() the manager, and clear() the recorded request and response. After that the
		// bytes depend on the content object alone.
		FVeskHTTPManage::Get()->Tick(0.0f);
		EXPECT_EQ(FVeskHTTPManage::Get()->GetNumActions(), 0);
		FVeskHTTPManage::Destroy();
		Fetched.Completions.clear();

		EXPECT_EQ(Text(Content->GetContent()), "kept body bytes");
		// Changes the first byte of a copy. The payload must read the same afterwards, so callers
		// cannot alter a response that others share.
		TArray<uint8> BlueprintCopy = Content->GetContent();
		BlueprintCopy[0] = 'X';
		EXPECT_EQ(Text(Content->GetContent()), "kept body bytes");

		const std::string Path = (std::filesystem::temp_directory_path() / "VeskHTTPContentSave.bin").string();
		// Saving also works from the kept response alone, long after the request has ended.
		ASSERT_TRUE(Content->Save(Wide(Path)));
		TArray<uint8> OnDisk;
		ASSERT_TRUE(FFileHelper::LoadFileToArray(OnDisk, *Wide(Path)));
		EXPECT_EQ(Text(OnDisk), "kept body bytes");
		std::filesystem::remove(Path);
		// Unrooted and collected within the test, so the response it holds is released here and
		// does not stay for the rest of the program.
		Content->RemoveFromRoot();
		CollectGarbage();
	}
}
