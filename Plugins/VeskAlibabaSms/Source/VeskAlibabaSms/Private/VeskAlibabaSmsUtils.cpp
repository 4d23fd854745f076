/*
 * Builds and sends a signed GET for one text message and judges the service's reply. SendSms takes
 * the current UTC time and a new nonce, and SignedUrl turns them and the parameters into a query,
 * signs that query and appends the signature. Nothing is kept between calls, and the endpoint is
 * read from the environment on each one. IsSendSmsOK stands apart: the caller applies it to the
 * body that reaches its completion delegate.
 */
#include "VeskAlibabaSmsUtils.h"

#include "Containers/StringConv.h"
#include "Dom/JsonObject.h"
#include "HttpModule.h"
#include "Misc/Base64.h"
#include "Misc/DateTime.h"
#include "Misc/Guid.h"
#include "Misc/SecureHash.h"
#include "Modules/ModuleManager.h"
#include "Serialization/JsonReader.h"
#include "Serialization/JsonSerializer.h"
#include "VeskSmsSigning.h"

#include <cstdlib>
#include <string>

IMPLEMENT_VESK_CLASS(UVeskAlibabaSmsUtils, "/Script/VeskAlibabaSms") {}

IMPLEMENT_MODULE(FDefaultModuleImpl, VeskAlibabaSms)

namespace VeskSms
{
	FString Encode(const FString& Text)
	{
		static const char Hex[] = "0123456789ABCDEF";
		std::string Out;
		for (const char Char : VeskStringToUtf8(Text))
		{
			// char may be signed; without the cast, bytes from 0x80 up could be negative and index
			// Hex out of range.
			const unsigned char Byte = static_cast<unsigned char>(Char);
			if (Byte == 0)
			{
				continue;
			}
			if ((Byte >= 'A' && Byte <= 'Z') || (Byte >= 'a' && Byte <= 'z') || (Byte >= '0' && Byte <= '9') || Byte == '-' || Byte == '_' || Byte == '.' || Byte == '~')
			{
				Out.push_back(static_cast<char>(Byte));
			}
			else
			{
				Out.push_back('%');
				// High half first: "+" is 0x2B, so it becomes "%2B".
				Out.push_back(Hex[Byte >> 4]);
				Out.push_back(Hex[Byte & 15]);
			}
		}
		return VeskUtf8ToString(Out);
	}

	FString Timestamp(const FDateTime& UtcTime)
	{
		return UtcTime.ToString(TEXT("%Y-%m-%dT%H:%M:%SZ"));
	}

	FString NewNonce()
	{
		return FGuid::NewGuid().ToString(EGuidFormats::Digits);
	}

	FString Query(const FVeskSmsParams& Params, const FString& TimestampText, const FString& Nonce)
	{
		// Already in byte order of the keys, as the signature wants them.
		const TPair<const TCHAR*, FString> Pairs[] = {
			{TEXT("AccessKeyId"), Params.AccessKeyId},
			{TEXT("Action"), TEXT("SendSms")},
			{TEXT("Format"), TEXT("JSON")},
			{TEXT("PhoneNumbers"), Params.PhoneNumbers},
			{TEXT("RegionId"), Params.RegionId},
			{TEXT("SignName"), Params.SignName},
			{TEXT("SignatureMethod"), TEXT("HMAC-SHA1")},
			{TEXT("SignatureNonce"), Nonce},
			{TEXT("SignatureVersion"), TEXT("1.0")},
			{TEXT("TemplateCode"), Params.TemplateCode},
			{TEXT("TemplateParam"), Params.TemplateParam},
			{TEXT("Timestamp"), TimestampText},
			{TEXT("Version"), TEXT("2017-05-25")},
		};
		FString Result;
		for (const TPair<const TCHAR*, FString>& Pair : Pairs)
		{
			// Only the first pair finds Result empty, so "&" stands between pairs and never at the
			// start.
			if (!Result.IsEmpty())
			{
				Result += TEXT("&");
			}
			Result += Encode(Pair.Key) + TEXT("=") + Encode(Pair.Value);
		}
		return Result;
	}

	FString StringToSign(const FString& QueryText)
	{
		// The verb and the encoded root path "%2F" must match the request: SendSms uses GET, and
		// EndpointRoot cuts any path down to "/". Encoding the query again turns its "%2B" into
		// "%252B".
		return TEXT("GET&%2F&") + Encode(QueryText);
	}

	FString Signature(const FString& Secret, const FString& StringToSignText)
	{
		const std::string Key = VeskStringToUtf8(Secret) + "&";
		const std::string Data = VeskStringToUtf8(StringToSignText);
		uint8 Digest[FSHA1::DigestSize];
		FSHA1::HMACBuffer(Key.data(), static_cast<uint32>(Key.size()), Data.data(), Data.size(), Digest);
		return FBase64::Encode(Digest, FSHA1::DigestSize);
	}

	FString SignedUrl(const FString& EndpointRoot, const FVeskSmsParams& Params, const FString& TimestampText, const FString& Nonce)
	{
		// The same text is signed and sent; building it twice could let the two differ and spoil
		// the signature.
		const FString QueryText = Query(Params, TimestampText, Nonce);
		// Base64 may contain "+", "/" and "=", which have their own meaning in a URL, so the
		// signature is encoded here.
		return EndpointRoot + TEXT("?") + QueryText + TEXT("&Signature=") + Encode(Signature(Params.AccessKeySecret, StringToSign(QueryText)));
	}

	FString EndpointRoot()
	{
		const char* Configured = std::getenv("VESK_SMS_URL");
		// An empty variable counts as unset.
		std::string Url = Configured && *Configured ? Configured : "http://127.0.0.1:18280/";
		const size_t Scheme = Url.find("://");
		const size_t PathStart = Url.find_first_of("/?#", Scheme == std::string::npos ? 0 : Scheme + 3);
		if (PathStart != std::string::npos)
		{
			Url.resize(PathStart);
		}
		return VeskUtf8ToString(Url + "/");
	}
}

void UVeskAlibabaSmsUtils::SendSms(const FVeskSmsParams& Params, const FHttpRequestCompleteDelegate& OnComplete)
{
	FHttpRequestRef Request = FHttpModule::Get().CreateRequest();
	// Bound before ProcessRequest, so the delegate is in place whenever the request completes.
	Request->OnProcessRequestComplete() = OnComplete;
	Request->SetURL(VeskSms::SignedUrl(VeskSms::EndpointRoot(), Params, VeskSms::Timestamp(FDateTime::UtcNow()), VeskSms::NewNonce()));
	Request->SetVerb(TEXT("GET"));
	Request->ProcessRequest();
}

bool UVeskAlibabaSmsUtils::IsSendSmsOK(const FString& ResponseBody)
{
	TSharedPtr<FJsonObject> Answer;
	// Empty text, malformed JSON and a top level that is not an object all end here as false.
	if (!FJsonSerializer::Deserialize(TJsonReaderFactory<TCHAR>::Create(ResponseBody), Answer) || !Answer)
	{
		return false;
	}
	FString Code;
	return Answer->TryGetStringField(TEXT("Code"), Code) && Code.Equals(TEXT("OK"), ESearchCase::IgnoreCase);
}
