/*
 * Runs HTTP requests over libcurl's multi interface. ProcessRequest resets the request, refuses
 * URLs that are not http or https and passes the rest to the manager. StartTransfer turns the URL,
 * verb, headers and a copy of the body into an easy handle on a multi handle. libcurl then calls
 * OnCurlHeader and OnCurlBody with the request as user data, and these fill the response.
 * StopTransfer releases what StartTransfer set up and needs the same multi handle.
 */
#include "CurlHttp.h"
#include "Serialization/Archive.h"

#include "Containers/StringConv.h"
#include "CoreGlobals.h"
#include "HAL/PlatformTime.h"
#include "HttpModule.h"

#include <string_view>

DEFINE_LOG_CATEGORY(LogHttp);

namespace
{
	// libcurl is handed only what it can send: no CR or LF inside a header.
	std::string HeaderText(const FString& Text)
	{
		std::string Utf8 = VeskStringToUtf8(Text);
		// Bytes of multi-byte UTF-8 characters are all above 0x7F, so erasing single bytes cannot
		// split one. Without this, a line break in a value would start another header line.
		std::erase_if(Utf8, [](char C) { return C == '\r' || C == '\n'; });
		return Utf8;
	}

	// Returns a view into the caller's bytes without copying, so it must not outlive them. The
	// back also loses the CR and LF that end a header line.
	std::string_view TrimView(std::string_view Text)
	{
		while (!Text.empty() && (Text.front() == ' ' || Text.front() == '\t'))
		{
			Text.remove_prefix(1);
		}
		while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\t' || Text.back() == '\r' || Text.back() == '\n'))
		{
			Text.remove_suffix(1);
		}
		return Text;
	}

	// Header names compare without regard to case, and the first match wins.
	int32 FindHeader(const TArray<FHttpHeader>& Headers, const FString& Name)
	{
		for (int32 Index = 0; Index < Headers.Num(); ++Index)
		{
			if (Headers[Index].Name.Equals(Name, ESearchCase::IgnoreCase))
			{
				return Index;
			}
		}
		return INDEX_NONE;
	}

	TArray<FString> HeaderLines(const TArray<FHttpHeader>& Headers)
	{
		TArray<FString> Lines;
		for (const FHttpHeader& Header : Headers)
		{
			Lines.Add(Header.Name + TEXT(": ") + Header.Value);
		}
		return Lines;
	}

	bool IsHttpUrl(const FString& URL)
	{
		return URL.StartsWith(TEXT("http://"), ESearchCase::IgnoreCase) || URL.StartsWith(TEXT("https://"), ESearchCase::IgnoreCase);
	}
}

namespace EHttpRequestStatus
{
	const TCHAR* ToString(Type Status)
	{
		switch (Status)
		{
		case NotStarted:
			return TEXT("NotStarted");
		case Processing:
			return TEXT("Processing");
		case Failed:
			return TEXT("Failed");
		case Failed_ConnectionError:
			return TEXT("ConnectionError");
		case Succeeded:
			return TEXT("Succeeded");
		}
		return TEXT("Unknown");
	}
}

// Leaves out the query, the fragment and any user name and password, so that they do not reach the
// log. For example "user:pw@host/a?k=v" becomes "host/a".
FString HttpUrlForLog(const FString& URL)
{
	FString Safe = URL;
	int32 Cut = INDEX_NONE;
	for (const TCHAR* Mark : {TEXT("?"), TEXT("#")})
	{
		const int32 At = Safe.Find(Mark, ESearchCase::CaseSensitive);
		// Keeps the earlier of the two marks, since either can come first in the text.
		if (At != INDEX_NONE && (Cut == INDEX_NONE || At < Cut))
		{
			Cut = At;
		}
	}
	if (Cut != INDEX_NONE)
	{
		Safe = Safe.Left(Cut);
	}
	const int32 SchemeEnd = Safe.Find(TEXT("://"), ESearchCase::CaseSensitive);
	const int32 HostStart = SchemeEnd == INDEX_NONE ? 0 : SchemeEnd + 3;
	// The search starts behind the scheme, otherwise the slashes of "://" would be taken for the
	// start of the path.
	int32 PathStart = Safe.Find(TEXT("/"), ESearchCase::CaseSensitive, ESearchDir::FromStart, HostStart);
	if (PathStart == INDEX_NONE)
	{
		PathStart = Safe.Len();
	}
	// Looks for the last @ before the path: a password may itself contain one, and an @ inside the
	// path does not belong to the credentials.
	const int32 At = Safe.Left(PathStart).Find(TEXT("@"), ESearchCase::CaseSensitive, ESearchDir::FromEnd);
	if (At != INDEX_NONE && At >= HostStart)
	{
		Safe = Safe.Left(HostStart) + Safe.Mid(At + 1);
	}
	return Safe;
}

// ---- response ----

FCurlHttpResponse::FCurlHttpResponse(const FString& InURL)
	: URL(InURL)
{
}

FString FCurlHttpResponse::GetHeader(const FString& HeaderName) const
{
	const int32 Index = FindHeader(Headers, HeaderName);
	return Index == INDEX_NONE ? FString() : Headers[Index].Value;
}

TArray<FString> FCurlHttpResponse::GetAllHeaders() const
{
	return HeaderLines(Headers);
}

int32 FCurlHttpResponse::GetContentLength() const
{
	const FString Announced = GetHeader(TEXT("Content-Length"));
	// The announced length takes precedence over the bytes received. They differ for a HEAD
	// answer, for instance, which can announce a length but carries no body.
	if (!Announced.IsEmpty() && Announced.IsNumeric())
	{
		return FCString::Atoi(*Announced);
	}
	return Content.Num();
}

FString FCurlHttpResponse::GetContentAsString() const
{
	return VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Content.GetData()), static_cast<size_t>(Content.Num())));
}

void FCurlHttpResponse::AppendContent(const char* Data, int32 Count)
{
	Content.Append(reinterpret_cast<const uint8*>(Data), Count);
}

void FCurlHttpResponse::StartHeaders(int32 Code)
{
	ResponseCode = Code;
	// Each status line starts a fresh set, so the headers of an interim answer do not mix with
	// those of the final one.
	Headers.Empty();
}

void FCurlHttpResponse::AddHeader(const FString& Name, const FString& Value)
{
	const int32 Index = FindHeader(Headers, Name);
	if (Index == INDEX_NONE)
	{
		Headers.Add(FHttpHeader{Name, Value});
	}
	else
	{
		// A repeated header is joined into one entry: "a" followed by "b" reads "a, b".
		Headers[Index].Value += TEXT(", ") + Value;
	}
}

// ---- request ----

FCurlHttpRequest::FCurlHttpRequest(FHttpManager& InManager)
	: Manager(InManager)
{
}

FCurlHttpRequest::~FCurlHttpRequest()
{
	// The manager holds a running request until its completion, so a handle
	// can only be left here by a manager that is going away.
	if (HeaderList)
	{
		curl_slist_free_all(HeaderList);
	}
}

TSharedRef<FCurlHttpRequest, ESPMode::ThreadSafe> FCurlHttpRequest::AsCurlRequest()
{
	// AsShared needs the request to be owned by a shared pointer already.
	return StaticCastSharedRef<FCurlHttpRequest>(AsShared());
}

FString FCurlHttpRequest::GetHeader(const FString& HeaderName) const
{
	const int32 Index = FindHeader(Headers, HeaderName);
	return Index == INDEX_NONE ? FString() : Headers[Index].Value;
}

TArray<FString> FCurlHttpRequest::GetAllHeaders() const
{
	return HeaderLines(Headers);
}

void FCurlHttpRequest::SetVerb(const FString& InVerb)
{
	// StartTransfer compares the verb with upper-case literals, so "post" has to become "POST"
	// here.
	Verb = InVerb.ToUpper();
}

int32 FCurlHttpRequest::GetContentLength() const
{
	if (ContentStream)
	{
		// Counts from the stream's current position: 100 bytes in total with 40 already read leave
		// 60.
		const int64 Left = ContentStream->TotalSize() - ContentStream->Tell();
		return Left > 0 ? static_cast<int32>(Left) : 0;
	}
	return Content.Num();
}

void FCurlHttpRequest::SetContent(const TArray<uint8>& ContentPayload)
{
	// A request has one source for its body. Each setter clears the other one, because a stream
	// that is set takes precedence over Content.
	ContentStream.Reset();
	Content = ContentPayload;
}

void FCurlHttpRequest::SetContent(TArray<uint8>&& ContentPayload)
{
	ContentStream.Reset();
	Content = static_cast<TArray<uint8>&&>(ContentPayload);
}

bool FCurlHttpRequest::SetContentFromStream(TSharedRef<FArchive, ESPMode::ThreadSafe> Stream)
{
	Content.Empty();
	ContentStream = Stream;
	return true;
}

void FCurlHttpRequest::SetContentAsString(const FString& ContentString)
{
	ContentStream.Reset();
	const std::string Utf8 = VeskStringToUtf8(ContentString);
	// The length is in UTF-8 bytes, which can be more than the number of characters.
	Content = TArray<uint8>(reinterpret_cast<const uint8*>(Utf8.data()), static_cast<int32>(Utf8.size()));
}

void FCurlHttpRequest::SetHeader(const FString& HeaderName, const FString& HeaderValue)
{
	const int32 Index = FindHeader(Headers, HeaderName);
	if (Index == INDEX_NONE)
	{
		Headers.Add(FHttpHeader{HeaderName, HeaderValue});
	}
	else
	{
		Headers[Index].Value = HeaderValue;
	}
}

void FCurlHttpRequest::AppendToHeader(const FString& HeaderName, const FString& AdditionalHeaderValue)
{
	const int32 Index = FindHeader(Headers, HeaderName);
	// An empty value counts as absent, so the result does not begin with a comma.
	if (Index == INDEX_NONE || Headers[Index].Value.IsEmpty())
	{
		SetHeader(HeaderName, AdditionalHeaderValue);
	}
	else
	{
		Headers[Index].Value += TEXT(", ") + AdditionalHeaderValue;
	}
}

float FCurlHttpRequest::GetElapsedTime() const
{
	switch (Status.load())
	{
	case EHttpRequestStatus::NotStarted:
		return 0.0f;
	case EHttpRequestStatus::Processing:
		return static_cast<float>(FPlatformTime::Seconds() - StartTime);
	default:
		return static_cast<float>(EndTime - StartTime);
	}
}

float FCurlHttpRequest::GetEffectiveTimeout() const
{
	return Timeout.IsSet() ? Timeout.GetValue() : FHttpModule::Get().GetHttpTimeout();
}

bool FCurlHttpRequest::ProcessRequest()
{
	// A request can be used again once it has finished, but not while it is running.
	if (Status.load() == EHttpRequestStatus::Processing)
	{
		UE_LOG(LogHttp, Warning, TEXT("ProcessRequest: %s is already processing"), *HttpUrlForLog(URL));
		return false;
	}
	StartTime = FPlatformTime::Seconds();
	// Equal times make the elapsed time 0 for a request that is refused before any transfer.
	EndTime = StartTime;
	Response.Reset();
	bCancelRequested = false;
	bCompletionQueued = false;
	Status = EHttpRequestStatus::Processing;

	if (!IsHttpUrl(URL))
	{
		UE_LOG(LogHttp, Warning, TEXT("ProcessRequest: refused \"%s\", not an http or https URL"), *HttpUrlForLog(URL));
		if (IsInGameThread())
		{
			bCompletionQueued = true;
			// The status is final before the delegate runs, so the callback sees the failure and
			// may call ProcessRequest again without hitting the check above.
			Status = EHttpRequestStatus::Failed;
			const FHttpRequestPtr Self = AsShared();
			CompleteDelegate.ExecuteIfBound(Self, FHttpResponsePtr(), false);
		}
		else
		{
			// Off the game thread the delegate is not called here; completion is left to the
			// manager, and the status stays Processing until then.
			Manager.FinishOnNextTick(AsCurlRequest());
		}
		return false;
	}

	UE_LOG(LogHttp, Verbose, TEXT("%s %s"), *Verb, *HttpUrlForLog(URL));
	Manager.AddRequest(AsCurlRequest());
	return true;
}

void FCurlHttpRequest::CancelRequest()
{
	// exchange returns the previous value, so of several callers cancelling at once just one
	// reaches the manager.
	if (Status.load() != EHttpRequestStatus::Processing || bCancelRequested.exchange(true))
	{
		return;
	}
	UE_LOG(LogHttp, Verbose, TEXT("CancelRequest: %s"), *HttpUrlForLog(URL));
	Manager.CancelRequest(AsCurlRequest());
}

// Builds the easy handle and adds it to Multi. If adding fails, the handle and the header list are
// released again before false is returned.
bool FCurlHttpRequest::StartTransfer(CURLM* Multi)
{
	Easy = curl_easy_init();
	if (!Easy)
	{
		return false;
	}
	bTransferDone = false;
	TransferResult = CURLE_OK;
	NewHeaders.Empty();
	ReportedSent = 0;
	ReportedReceived = 0;
	// libcurl does not copy the body given as CURLOPT_POSTFIELDS, so the bytes must stay in place
	// until StopTransfer. The separate copy also keeps the body apart from later SetContent calls.
	BodyInFlight = Content;
	if (ContentStream)
	{
		const int64 Left = ContentStream->TotalSize() - ContentStream->Tell();
		BodyInFlight.SetNumUninitialized(Left > 0 ? static_cast<int32>(Left) : 0);
		ContentStream->Serialize(BodyInFlight.GetData(), BodyInFlight.Num());
	}

	const std::string UrlText = VeskStringToUtf8(URL);
	// libcurl copies string options such as this one, so the local text may go away when the
	// function returns.
	curl_easy_setopt(Easy, CURLOPT_URL, UrlText.c_str());
	// Lets the request be found again from the handle when libcurl reports on it.
	curl_easy_setopt(Easy, CURLOPT_PRIVATE, this);
	// Keeps libcurl from using signals, which do not mix with several threads.
	curl_easy_setopt(Easy, CURLOPT_NOSIGNAL, 1L);
	curl_easy_setopt(Easy, CURLOPT_PROTOCOLS_STR, "http,https");
	// Redirects are answers like any other: the caller sees the 3xx.
	curl_easy_setopt(Easy, CURLOPT_FOLLOWLOCATION, 0L);
	curl_easy_setopt(Easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
	// A proxy from the environment never stands between us and this machine.
	curl_easy_setopt(Easy, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
	curl_easy_setopt(Easy, CURLOPT_HEADERFUNCTION, &FCurlHttpRequest::OnCurlHeader);
	curl_easy_setopt(Easy, CURLOPT_HEADERDATA, this);
	curl_easy_setopt(Easy, CURLOPT_WRITEFUNCTION, &FCurlHttpRequest::OnCurlBody);
	curl_easy_setopt(Easy, CURLOPT_WRITEDATA, this);

	// Only the caller's headers, in the caller's order; libcurl adds no
	// form Content-Type and no "Expect: 100-continue" of its own.
	HeaderList = nullptr;
	bool bHasContentType = false;
	for (const FHttpHeader& Header : Headers)
	{
		const std::string Name = HeaderText(Header.Name);
		const std::string Value = HeaderText(Header.Value);
		if (Name.empty())
		{
			continue;
		}
		bHasContentType |= Header.Name.Equals(TEXT("Content-Type"), ESearchCase::IgnoreCase);
		// "Name;" is libcurl's way to send a header with an empty value.
		const std::string Line = Value.empty() ? Name + ";" : Name + ": " + Value;
		HeaderList = curl_slist_append(HeaderList, Line.c_str());
	}
	if (!bHasContentType)
	{
		// A name followed by a bare colon removes the header libcurl would add itself, unlike the
		// "Name;" form above, which sends it empty.
		HeaderList = curl_slist_append(HeaderList, "Content-Type:");
	}
	HeaderList = curl_slist_append(HeaderList, "Expect:");
	// The list is not copied: it has to live as long as the handle uses it, which is why
	// StopTransfer frees it after the handle.
	curl_easy_setopt(Easy, CURLOPT_HTTPHEADER, HeaderList);

	// These three verbs send a body even when it is empty, so the server is told a length of 0.
	// Any other verb takes this branch only if there is content.
	const bool bSendsBody = BodyInFlight.Num() > 0 || Verb == TEXT("POST") || Verb == TEXT("PUT") || Verb == TEXT("PATCH");
	if (bSendsBody)
	{
		curl_easy_setopt(Easy, CURLOPT_POST, 1L);
		curl_easy_setopt(Easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(BodyInFlight.Num()));
		// The explicit size above lets the body contain zero bytes. With a null pointer libcurl
		// would ask a read callback for the data, hence the empty string.
		curl_easy_setopt(Easy, CURLOPT_POSTFIELDS, BodyInFlight.Num() ? reinterpret_cast<const char*>(BodyInFlight.GetData()) : "");
		if (Verb != TEXT("POST"))
		{
			// CURLOPT_POST has already chosen POST; this replaces just the word on the request
			// line and keeps the body handling.
			curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, TCHAR_TO_UTF8(*Verb));
		}
	}
	else if (Verb == TEXT("HEAD"))
	{
		// Setting HEAD as a custom verb alone would leave libcurl waiting for a body that does not
		// come.
		curl_easy_setopt(Easy, CURLOPT_NOBODY, 1L);
	}
	else if (Verb == TEXT("GET"))
	{
		curl_easy_setopt(Easy, CURLOPT_HTTPGET, 1L);
	}
	else
	{
		curl_easy_setopt(Easy, CURLOPT_CUSTOMREQUEST, TCHAR_TO_UTF8(*Verb));
	}

	if (curl_multi_add_handle(Multi, Easy) != CURLM_OK)
	{
		curl_easy_cleanup(Easy);
		Easy = nullptr;
		curl_slist_free_all(HeaderList);
		HeaderList = nullptr;
		return false;
	}
	return true;
}

void FCurlHttpRequest::StopTransfer(CURLM* Multi)
{
	if (Easy)
	{
		// The handle must leave the multi handle before it is cleaned up. The header list and the
		// body follow, because the handle points to both.
		curl_multi_remove_handle(Multi, Easy);
		curl_easy_cleanup(Easy);
		Easy = nullptr;
	}
	if (HeaderList)
	{
		curl_slist_free_all(HeaderList);
		HeaderList = nullptr;
	}
	BodyInFlight.Empty();
}

// libcurl passes one complete header line per call. Returning a number other than the bytes given
// would abort the transfer, so ignored lines also report their full size.
size_t FCurlHttpRequest::OnCurlHeader(char* Data, size_t Size, size_t Count, void* UserData)
{
	FCurlHttpRequest& Request = *static_cast<FCurlHttpRequest*>(UserData);
	const size_t Bytes = Size * Count;
	const std::string_view Line = TrimView(std::string_view(Data, Bytes));
	if (Line.empty())
	{
		return Bytes;
	}
	if (Line.starts_with("HTTP/"))
	{
		int32 Code = 0;
		const size_t Space = Line.find(' ');
		if (Space != std::string_view::npos)
		{
			// Reads digits up to the first other character: "HTTP/1.1 404 Not Found" builds 4, 40,
			// 404. A line without a space leaves the code at 0.
			for (size_t Index = Space + 1; Index < Line.size() && Line[Index] >= '0' && Line[Index] <= '9'; ++Index)
			{
				Code = Code * 10 + (Line[Index] - '0');
			}
		}
		if (!Request.Response)
		{
			Request.Response = MakeShared<FCurlHttpResponse>(Request.URL);
		}
		Request.Response->StartHeaders(Code);
		return Bytes;
	}
	// Splits at the first colon, so a value may contain further ones.
	const size_t Colon = Line.find(':');
	if (Colon == std::string_view::npos || !Request.Response)
	{
		return Bytes;
	}
	const FString Name = VeskUtf8ToString(TrimView(Line.substr(0, Colon)));
	const FString Value = VeskUtf8ToString(TrimView(Line.substr(Colon + 1)));
	Request.Response->AddHeader(Name, Value);
	// Keeps each header as it arrived, while the response joins repeated names.
	Request.NewHeaders.Add(FHttpHeader{Name, Value});
	return Bytes;
}

// May be called many times for one body, each piece being appended in order. Data is not
// zero-terminated, so the byte count decides its length.
size_t FCurlHttpRequest::OnCurlBody(char* Data, size_t Size, size_t Count, void* UserData)
{
	FCurlHttpRequest& Request = *static_cast<FCurlHttpRequest*>(UserData);
	const size_t Bytes = Size * Count;
	if (!Request.Response)
	{
		Request.Response = MakeShared<FCurlHttpResponse>(Request.URL);
	}
	Request.Response->AppendContent(Data, static_cast<int32>(Bytes));
	return Bytes;
}
