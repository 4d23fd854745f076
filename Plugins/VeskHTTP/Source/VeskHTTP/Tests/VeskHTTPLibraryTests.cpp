// The Blueprint library as content drives it: a listener object bound by
// function name, a request per call under its own handle, Tick every frame.
#include "HttpTestSupport.h"
#include "UObject/UObjectGlobals.h"
#include "VeskHTTPFunctionLibrary.h"

using namespace VeskHttpTest;

// Keeps what the dynamic delegates deliver. Order mixes both kinds of callback in one list, so a
// test can check that "complete" comes before "all".
class UHttpTestListener : public UObject
{
	VESK_CLASS(UHttpTestListener, UObject)

public:
	UFUNCTION() void OnComplete(const FVeskHttpRequest& Request, const FVeskHttpResponse& Response, bool bConnectedSuccessfully)
	{
		Codes.push_back(Response.ResponseCode);
		Bodies.push_back(Utf8(Response.ResponseMessage));
		Order.push_back("complete");
	}
	UFUNCTION() void OnAllComplete() { Order.push_back("all"); }

	std::vector<int32> Codes;
	std::vector<std::string> Bodies;
	std::vector<std::string> Order;
};

// BindDynamic binds by function name, so a new handler has to be listed here as well as declared
// in the class.
IMPLEMENT_VESK_CLASS(UHttpTestListener, "/Script/VeskHTTPTests")
{
	VESK_FUNCTION(OnComplete);
	VESK_FUNCTION(OnAllComplete);
}

namespace
{
	class VeskHTTPLibrary : public HttpLibraryTest
	{
	protected:
		// Builds a fresh bundle for each request; several bundles may point at one listener, whose
		// lists then collect the results of all of them.
		FVeskHTTPBPResponseDelegate Bundle(UHttpTestListener* Listener)
		{
			FVeskHTTPBPResponseDelegate Result;
			Result.VeskHttpRequestCompleteDelegate.BindDynamic(Listener, &UHttpTestListener::OnComplete);
			Result.AllRequestCompleteDelegate.BindDynamic(Listener, &UHttpTestListener::OnAllComplete);
			return Result;
		}
	};

	TEST_F(VeskHTTPLibrary, ContentPutsAndFetchesThroughTheBlueprintFunctions)
	{
		UHttpTestListener* Listener = NewObject<UHttpTestListener>();
		// Rooting keeps the garbage collector away from the listener until RemoveFromRoot() below.
		Listener->AddToRoot();
		ASSERT_TRUE(UVeskHTTPFunctionLibrary::PutObjectFromString(Bundle(Listener), StorageUrl("/lib/a.txt"), TEXT("library body")));
		// Only the latest handle can be asked for, so it is read before the next request starts.
		const FName PutHandle = UVeskHTTPFunctionLibrary::GetHandleByLastExecutionRequest();
		ASSERT_TRUE(UVeskHTTPFunctionLibrary::GetObjectToMemory(Bundle(Listener), StorageUrl("/lib/missing")));
		const FName GetHandle = UVeskHTTPFunctionLibrary::GetHandleByLastExecutionRequest();
		EXPECT_NE(PutHandle, GetHandle);
		// Two requests with one "complete" and one "all" each make four entries. How the two
		// requests interleave is left open.
		ASSERT_TRUE(TickUntil([&] { return Listener->Order.size() == 4; }, 30.0));
		UVeskHTTPFunctionLibrary::Tick(0.0f);
		EXPECT_FALSE(UVeskHTTPFunctionLibrary::CancelByHandle(PutHandle)) << "dropped by the tick";

		// Bodies is not cleared and still holds the first round, which is why back() is used on it
		// below.
		Listener->Codes.clear();
		Listener->Order.clear();
		ASSERT_TRUE(UVeskHTTPFunctionLibrary::GetObjectToMemory(Bundle(Listener), StorageUrl("/lib/a.txt")));
		ASSERT_TRUE(TickUntil([&] { return Listener->Order.size() == 2; }));
		EXPECT_EQ(Listener->Order, (std::vector<std::string>{"complete", "all"}));
		EXPECT_EQ(Listener->Codes, std::vector<int32>{200});
		EXPECT_EQ(Listener->Bodies.back(), "library body");

		// A listener that is gone is simply not called.
		UVeskHTTPFunctionLibrary::GetObjectsToMemory(Bundle(Listener), {StorageUrl("/lib/a.txt")});
		// The request has been started but not yet ticked, so its delegates outlive their
		// listener. No callback can signal the end now, hence the wait on the number of actions.
		Listener->RemoveFromRoot();
		CollectGarbage();
		ASSERT_TRUE(TickUntil([] { return FVeskHTTPManage::Get()->GetNumActions() == 0; }));
	}
}
