/*
 * Talks to the lip-sync service: it uploads audio with a JSON description, fetches guest tokens
 * and raises the engine's HTTP flush limits. An upload goes through SendATLRequest to the
 * long-lived HttpObject, and its events come back through the OnATLHttp handlers to the public
 * delegates. Each upload also reports the size and latency of an earlier exchange, which
 * OnATLHttpComplete records. Token requests use a short-lived HTTP object of their own, so they
 * touch neither those figures nor the delegates.
 */
#include "VeskAudioToLipsyncBlendShape.h"

#include "CoreGlobals.h"
#include "HttpManager.h"
#include "HttpModule.h"
#include "Interfaces/IHttpResponse.h"
#include "Misc/ConfigCacheIni.h"
#include "VeskAudioToLipsyncJson.h"

#include <cstdlib>

DEFINE_LOG_CATEGORY(VeskAudioToLipsyncBlendShapeLog);

namespace
{
	// The lip-sync service of the local cloud, unless VESK_ATL_URL names another.
	const TCHAR* const DefaultATLBaseURL = TEXT("http://127.0.0.1:18230/");

	constexpr float UploadDefaultTimeout = 30.f;
	constexpr float TokenDefaultTimeout = 10.f;

	// Copies the text without its terminating zero, which must not end up in the body.
	void AppendAscii(TArray<uint8>& Body, const char* Text)
	{
		while (*Text)
		{
			Body.Add(uint8(*Text++));
		}
	}
}

FVeskAudioToLipsyncBlendShape::FVeskAudioToLipsyncBlendShape()
{
	// The handlers refer to this object without owning it; it owns HttpObject,
	// and requests reach HttpObject only weakly.
	FVeskATLHttpDelegates Delegates;
	Delegates.OnComplete.BindRaw(this, &FVeskAudioToLipsyncBlendShape::OnATLHttpComplete);
	Delegates.OnProgress.BindRaw(this, &FVeskAudioToLipsyncBlendShape::OnATLHttpProgress);
	Delegates.OnHeaderReceived.BindRaw(this, &FVeskAudioToLipsyncBlendShape::OnATLHttpHeaderReceived);
	HttpObject = MakeShared<FVeskATLHttp>(MoveTemp(Delegates));
}

// An unset or empty VESK_ATL_URL gives the default address. The result always ends in a slash,
// because callers append paths such as "dh/api/v2/atl" directly.
FString FVeskAudioToLipsyncBlendShape::GetBaseURL()
{
	FString URL = DefaultATLBaseURL;
	if (const char* Override = std::getenv("VESK_ATL_URL"); Override && *Override)
	{
		URL = UTF8_TO_TCHAR(Override);
	}
	if (!URL.EndsWith(TEXT("/")))
	{
		URL += TEXT("/");
	}
	return URL;
}

// Gives log lines only the length, so the token's text does not reach the log.
FString FVeskAudioToLipsyncBlendShape::MaskToken(const FString& Token)
{
	return FString::Printf(TEXT("<token of %d characters>"), Token.Len());
}

bool FVeskAudioToLipsyncBlendShape::RequestATL(FVeskATLRequest& InRequest, const FVeskATLRequestParam& InParam, const TArray<uint8>& InAudio)
{
	return SendATLRequest(GetBaseURL() + TEXT("dh/api/v2/atl"), InRequest, InParam, InAudio);
}

bool FVeskAudioToLipsyncBlendShape::RequestATLStream(FVeskATLRequest& InRequest, const FVeskATLRequestParam& InParam, const TArray<uint8>& InAudio)
{
	return SendATLRequest(GetBaseURL() + TEXT("dh/api/v1/atl_stream"), InRequest, InParam, InAudio);
}

// Lays out two parts, the JSON and then the audio. The boundary must stay the same as in the
// Content-Type header set by SendATLRequest, and the closing one needs its two extra dashes.
TArray<uint8> FVeskAudioToLipsyncBlendShape::BuildMultipartBody(const FString& RequestJson, const TArray<uint8>& InAudio)
{
	const FTCHARToUTF8 JsonUtf8(*RequestJson, RequestJson.Len());
	TArray<uint8> Body;
	// The fixed text below comes to exactly 210 bytes, so the array is allocated once; adjust the
	// number when the text changes.
	Body.Reserve(210 + JsonUtf8.Length() + InAudio.Num());
	AppendAscii(Body, "\r\n--ATLBoundary");
	AppendAscii(Body, "\r\nContent-Disposition: form-data; name=\"json\"\r\n\r\n");
	// The length counts UTF-8 bytes, which can be more than the characters in RequestJson.
	Body.Append(reinterpret_cast<const uint8*>(JsonUtf8.Get()), JsonUtf8.Length());
	AppendAscii(Body, "\r\n--ATLBoundary");
	AppendAscii(Body, "\r\nContent-Type: application/octet-stream");
	AppendAscii(Body, "\r\nContent-Disposition: form-data; name=\"audio\"; filename=\"audio.wav\"\r\n\r\n");
	Body.Append(InAudio);
	AppendAscii(Body, "\r\n--ATLBoundary--\r\n");
	return Body;
}

bool FVeskAudioToLipsyncBlendShape::SendATLRequest(const FString& URL, FVeskATLRequest& InRequest, const FVeskATLRequestParam& InParam, const TArray<uint8>& InAudio)
{
	FHttpModule::Get().SetHttpTimeout(UploadDefaultTimeout);
	// Checked before anything is sent. On this path no completion will follow, so the caller has
	// only the return value to go by.
	if (InParam.Token.IsEmpty())
	{
		UE_LOG(VeskAudioToLipsyncBlendShapeLog, Error, TEXT("Error in obtaining token."));
		ensure(false);
		return false;
	}

	TMap<FString, FString> Headers;
	Headers.Add(TEXT("Authorization"), InParam.Token);
	Headers.Add(TEXT("Content-Type"), TEXT("multipart/form-data; boundary=ATLBoundary"));
	Headers.Add(TEXT("Accept-Encoding"), TEXT("utf-8"));
	// The completion handler gets the request back and can tell from this header which upload it
	// belongs to.
	Headers.Add(TEXT("ATLGuid"), VeskATLText::GuidText(InParam.ID));
	Headers.Add(TEXT("ATLIndex"), FString::FromInt(InParam.Index));

	// Overwrites whatever the caller put in these three Meta fields, which is why InRequest is not
	// const.
	InRequest.Meta.PrevSize = PrevSize;
	InRequest.Meta.Latency = Latency;
	InRequest.Meta.PrevAudioLength = PrevAudioLength;

	FString RequestJson;
	ATLRequestToJson(InRequest, RequestJson);
	const TArray<uint8> Body = BuildMultipartBody(RequestJson, InAudio);

	UE_LOG(VeskAudioToLipsyncBlendShapeLog, Verbose, TEXT("Uploading %d bytes of audio to %s with %s, index %d"), InAudio.Num(), *URL,
		*MaskToken(InParam.Token), InParam.Index);
	LastSendTime = FPlatformTime::Seconds();
	return HttpObject->ProcessATLHttpRequest(URL, FString(), Body, Headers, EVeskATLVerbType::ATL_POST);
}

// Blocks until the answer is in or the flush gives up. Without a usable token OutToken keeps its
// value. The lambda may hold the address of OutToken because the HTTP object is released before
// this returns.
void FVeskAudioToLipsyncBlendShape::GenerateToken(FString& OutToken)
{
	FString* const TokenTarget = &OutToken;
	TSharedPtr<FVeskATLHttp> TokenHttp = RequestGuestToken([TokenTarget](const FString& Token) {
		if (!Token.IsEmpty())
		{
			*TokenTarget = Token;
		}
	});
	// Flushes the whole manager, so uploads still under way may complete inside this call too.
	FHttpModule::Get().GetHttpManager().Flush(EHttpFlushReason::Default);
	// A completion after this point finds the object gone and leaves the token as it was.
	TokenHttp.Reset();
}

// The caller has to keep the returned object until OnToken has run, because the request refers to
// it only weakly. OnToken gets an empty text when the connection fails or the reply holds no
// token.
TSharedPtr<FVeskATLHttp> FVeskAudioToLipsyncBlendShape::RequestGuestToken(TFunction<void(const FString& Token)> OnToken)
{
	FVeskATLHttpDelegates Delegates;
	Delegates.OnComplete.BindLambda([OnToken = MoveTemp(OnToken)](FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully) {
		FString Token;
		if (bConnectedSuccessfully && Response.IsValid())
		{
			JsonToGuestToken(Response->GetContentAsString(), Token);
		}
		OnToken(Token);
	});
	FHttpModule::Get().SetHttpTimeout(TokenDefaultTimeout);
	TSharedPtr<FVeskATLHttp> TokenHttp = MakeShared<FVeskATLHttp>(MoveTemp(Delegates));
	TokenHttp->ProcessATLHttpRequest(GetBaseURL() + TEXT("dh/api/v1/guest-token?engine=unreal"), FString(), TArray<uint8>(), TMap<FString, FString>(),
		EVeskATLVerbType::ATL_POST);
	return TokenHttp;
}

// Raises positive limits to at least 120 s soft and 240 s hard, and returns whether it wrote
// anything. Where the file has no value, 2 and 4 stand in and are raised as well. Zero and
// negative values are kept: 0 and -1 stay, 60 becomes 120, 300 stays.
bool FVeskAudioToLipsyncBSModule::RaiseHttpFlushLimits()
{
	const FString EngineIni = GEngineIni;
	double Soft = 2.0;
	double Hard = 4.0;
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), Soft, EngineIni);
	GConfig->GetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), Hard, EngineIni);
	bool bChanged = false;
	if (Soft > 0.0 && Soft <= 120.0)
	{
		GConfig->SetDouble(TEXT("HTTP"), TEXT("FlushSoftTimeLimitDefault"), 120.0, EngineIni);
		bChanged = true;
	}
	if (Hard > 0.0 && Hard <= 240.0)
	{
		GConfig->SetDouble(TEXT("HTTP"), TEXT("FlushHardTimeLimitDefault"), 240.0, EngineIni);
		bChanged = true;
	}
	if (bChanged)
	{
		// The manager has its own copy of the limits and must read the changed values again.
		FHttpModule::Get().GetHttpManager().UpdateConfigs();
	}
	return bChanged;
}

IMPLEMENT_MODULE(FVeskAudioToLipsyncBSModule, VeskAudioToLipsyncBlendShape)

void FVeskAudioToLipsyncBlendShape::OnATLHttpComplete(FHttpRequestPtr Request, FHttpResponsePtr Response, bool bConnectedSuccessfully)
{
	// Taken before the delegate runs, so the time its handler needs is not counted as latency.
	const double Now = FPlatformTime::Seconds();
	RequestCompleteDelegate.ExecuteIfBound(Request, Response, bConnectedSuccessfully);
	// Latency and PrevSize change only after the delegate, so an upload started inside it still
	// reports the older figures. Without a response PrevSize keeps its last value.
	Latency = float(Now - LastSendTime);
	if (Response.IsValid())
	{
		PrevSize = Response->GetContent().Num();
	}
}

void FVeskAudioToLipsyncBlendShape::OnATLHttpProgress(FHttpRequestPtr Request, int32 BytesSent, int32 BytesReceived)
{
	RequestProgressDelegate.ExecuteIfBound(Request, BytesSent, BytesReceived);
}

void FVeskAudioToLipsyncBlendShape::OnATLHttpHeaderReceived(FHttpRequestPtr Request, const FString& HeaderName, const FString& HeaderValue)
{
	HeaderReceivedDelegate.ExecuteIfBound(Request, HeaderName, HeaderValue);
}
