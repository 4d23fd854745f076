/*
 * Registers the shared records and the content object for reflection, and copies engine requests
 * and responses into those records. The fill functions take values at the moment of the call, so a
 * record does not follow its request afterwards. The body is held twice: as text, and as the
 * engine response itself, from which the content object reads the raw bytes.
 */
#include "VeskHTTPType.h"

#include "HAL/FileManager.h"
#include "Misc/FileHelper.h"
#include "UObject/Package.h"
#include "UObject/UObjectGlobals.h"

DEFINE_LOG_CATEGORY(LogVeskHTTP);

IMPLEMENT_VESK_CLASS(UVeskHttpContent, "/Script/VeskHTTP")
{
	VESK_FUNCTION(Save);
}

IMPLEMENT_VESK_STRUCT(FVeskHttpBase, "/Script/VeskHTTP")
{
	VESK_PROPERTY(URL);
	VESK_PROPERTY(AllHeaders);
	VESK_PROPERTY(ContentType);
	VESK_PROPERTY(ContentLength);
}

IMPLEMENT_VESK_STRUCT(FVeskHttpRequest, "/Script/VeskHTTP")
{
	VESK_PROPERTY(Verb);
	VESK_PROPERTY(ElapsedTime);
	VESK_PROPERTY(Status);
}

IMPLEMENT_VESK_STRUCT(FVeskHttpResponse, "/Script/VeskHTTP")
{
	VESK_PROPERTY(ResponseCode);
	VESK_PROPERTY(ResponseMessage);
	VESK_PROPERTY(Content);
}

// Its four delegates are no registered properties: dynamic delegates are not
// a field kind of the reflection stand-in.
IMPLEMENT_VESK_STRUCT(FVeskHTTPBPResponseDelegate, "/Script/VeskHTTP") {}

namespace
{
	// GetContent returns a reference, so its empty answer needs storage that outlives the call.
	const TArray<uint8> NoBytes;
}

const TArray<uint8>& UVeskHttpContent::GetContent() const
{
	return Response ? Response->GetContent() : NoBytes;
}

bool UVeskHttpContent::Save(const FString& LocalPath)
{
	// Without a response the test stops here and no file is touched.
	return Response && FFileHelper::SaveArrayToFile(GetContent(), *LocalPath, &IFileManager::Get(), 0);
}

FVeskHttpResponse::FVeskHttpResponse()
	: Content(NewObject<UVeskHttpContent>(GetTransientPackage()))
{
}

void FillRequestSnapshot(const FHttpRequestPtr& Request, FVeskHttpRequest& OutRecord)
{
	if (!Request)
	{
		return;
	}
	OutRecord.Verb = Request->GetVerb();
	OutRecord.URL = Request->GetURL();
	// A bare cast, so both enums must keep the same numbering.
	OutRecord.Status = static_cast<FVeskHttpStarte>(Request->GetStatus());
	OutRecord.ElapsedTime = Request->GetElapsedTime();
	OutRecord.ContentType = Request->GetContentType();
	OutRecord.ContentLength = Request->GetContentLength();
	OutRecord.AllHeaders = Request->GetAllHeaders();
}

void FillResponseSnapshot(const FHttpResponsePtr& Response, FVeskHttpResponse& OutRecord)
{
	if (!Response)
	{
		return;
	}
	OutRecord.ResponseCode = Response->GetResponseCode();
	OutRecord.URL = Response->GetURL();
	OutRecord.ResponseMessage = Response->GetContentAsString();
	OutRecord.ContentType = Response->GetContentType();
	OutRecord.ContentLength = Response->GetContentLength();
	OutRecord.AllHeaders = Response->GetAllHeaders();
	if (!OutRecord.Content)
	{
		OutRecord.Content = NewObject<UVeskHttpContent>(GetTransientPackage());
	}
	// Copies of a record share this object: refilling one changes the body seen through the
	// others, but not their text or code.
	OutRecord.Content->SetResponse(Response);
}
