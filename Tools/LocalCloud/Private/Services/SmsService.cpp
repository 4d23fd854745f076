// "sms": the cloud SMS service's SendSms action, with the signature check a
// real service makes, written from the signing rules alone: every query
// parameter is decoded ("+" as a space, as forms are), Signature set aside,
// the rest sorted by key and written key=value with both sides encoded
// canonically (RFC 3986 unreserved bytes kept, every other byte %XX), and
// "GET&%2F&" + encode(that text) signed with HMAC-SHA1 under the key's
// secret followed by "&". The Base64 of the digest must equal the decoded
// Signature.
//   GET /?...   {"Code": "OK", "Message": "OK", "BizId", "RequestId"} or a
//               400/404 answer with the error's "Code" and "Message"
// Config: "access_keys": {"<id>": "<secret>"}; "max_clock_skew_seconds"
// (900; 0 lets any Timestamp pass). A nonce is accepted once.
#include "HttpService.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace LocalCloud
{
	namespace
	{
		// Gives 0 to 15 for a hex digit of either case and -1 for any other character, by which
		// FormDecode recognises a broken escape.
		int HexValue(char C)
		{
			if (C >= '0' && C <= '9')
			{
				return C - '0';
			}
			if (C >= 'a' && C <= 'f')
			{
				return C - 'a' + 10;
			}
			if (C >= 'A' && C <= 'F')
			{
				return C - 'A' + 10;
			}
			return -1;
		}

		// An escape is decoded only when two hex digits follow the percent sign: "%2F" becomes
		// "/", while "%zz" or a "%2" at the end is copied as it stands. The text is decoded once:
		// "%252F" gives "%2F", not "/".
		std::string FormDecode(const std::string& Text)
		{
			std::string Out;
			for (std::size_t I = 0; I < Text.size(); ++I)
			{
				if (Text[I] == '+')
				{
					Out.push_back(' ');
				}
				else if (Text[I] == '%' && I + 2 < Text.size() && HexValue(Text[I + 1]) >= 0 && HexValue(Text[I + 2]) >= 0)
				{
					Out.push_back(static_cast<char>(HexValue(Text[I + 1]) * 16 + HexValue(Text[I + 2])));
					I += 2;
				}
				else
				{
					Out.push_back(Text[I]);
				}
			}
			return Out;
		}

		// C is unsigned so that bytes from 0x80 up still give a table index of 0 to 15 after the
		// shift: 0xE4 is written "%E4". A space becomes "%20", never "+".
		std::string CanonicalEncode(const std::string& Text)
		{
			static const char Hex[] = "0123456789ABCDEF";
			std::string Out;
			for (const unsigned char C : Text)
			{
				if ((C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' || C == '_' || C == '.' || C == '~')
				{
					Out.push_back(static_cast<char>(C));
				}
				else
				{
					Out.push_back('%');
					Out.push_back(Hex[C >> 4]);
					Out.push_back(Hex[C & 15]);
				}
			}
			return Out;
		}

		std::string HmacSha1Base64(const std::string& Key, const std::string& Data)
		{
			unsigned char Digest[EVP_MAX_MD_SIZE];
			unsigned int Size = 0;
			HMAC(EVP_sha1(), Key.data(), static_cast<int>(Key.size()), reinterpret_cast<const unsigned char*>(Data.data()), Data.size(), Digest, &Size);
			// Base64 writes four characters for each three bytes begun, and EVP_EncodeBlock adds a
			// NUL. A SHA-1 digest of 20 bytes needs 4 * 7 + 1 = 29 bytes here; the call returns
			// 28, and the resize drops the NUL.
			std::string Text(4 * ((Size + 2) / 3) + 1, '\0');
			Text.resize(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()), Digest, static_cast<int>(Size)));
			return Text;
		}

		// "YYYY-MM-DDTHH:MM:SSZ" as Unix seconds; false for any other form.
		bool ParseTimestamp(const std::string& Text, long long& OutSeconds)
		{
			std::tm Parts{};
			char Zone = 0;
			// The field widths are upper limits and sscanf ignores trailing text, so the length is
			// checked as well. Seven conversions are the six numbers and the zone letter.
			if (Text.size() != 20 || std::sscanf(Text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &Parts.tm_year, &Parts.tm_mon, &Parts.tm_mday, &Parts.tm_hour, &Parts.tm_min, &Parts.tm_sec, &Zone) != 7 || Zone != 'Z')
			{
				return false;
			}
			// std::tm counts years from 1900 and months from 0, so the year 2000 is held as 100
			// and January as 0. timegm reads the fields as UTC, where mktime would apply the
			// machine's time zone.
			Parts.tm_year -= 1900;
			Parts.tm_mon -= 1;
			OutSeconds = static_cast<long long>(timegm(&Parts));
			return true;
		}

		void Answer(httplib::Response& Response, int Status, const std::string& Code, const std::string& Message, const std::string& RequestId)
		{
			Response.status = Status;
			Json Body = {{"Code", Code}, {"Message", Message}, {"RequestId", RequestId}};
			if (Code == "OK")
			{
				Body["BizId"] = RequestId + "^0";
			}
			Response.set_content(Body.dump(), "application/json");
		}

		class FSmsService : public FHttpService
		{
		public:
			explicit FSmsService(const FServiceContext& Context)
				: FHttpService(Context)
			{
				if (Config.contains("access_keys") && Config["access_keys"].is_object())
				{
					for (const auto& [Id, Secret] : Config["access_keys"].items())
					{
						if (Secret.is_string())
						{
							Secrets[Id] = Secret.get<std::string>();
						}
					}
				}
				MaxSkewSeconds = Config.value("max_clock_skew_seconds", 900.0);
			}

		protected:
			void RegisterRoutes() override
			{
				Route("GET", "/", [this](const httplib::Request& Request, httplib::Response& Response) { SendSms(Request, Response); });
			}

		private:
			// The first check that fails answers and returns, so their order decides which error a
			// request with several mistakes gets. NextRequestId locks Mutex itself, and a
			// std::mutex must not be locked twice by one thread, so it has to run before any lock
			// is taken here.
			void SendSms(const httplib::Request& Request, httplib::Response& Response)
			{
				const std::string RequestId = NextRequestId();
				const std::size_t QueryStart = Request.target.find('?');
				const std::string Query = QueryStart == std::string::npos ? std::string() : Request.target.substr(QueryStart + 1);

				std::map<std::string, std::string> Params;
				std::string Signature;
				bool bHasSignature = false;
				std::size_t At = 0;
				// At moves to one past each separator. For "a=1&" it goes 0, 4, 5: the round at 4
				// finds an empty pair and skips it, and 5 is past the size of 4, which ends the
				// loop.
				while (At <= Query.size() && !Query.empty())
				{
					std::size_t End = Query.find('&', At);
					if (End == std::string::npos)
					{
						End = Query.size();
					}
					const std::string Pair = Query.substr(At, End - At);
					At = End + 1;
					if (Pair.empty())
					{
						continue;
					}
					const std::size_t Equals = Pair.find('=');
					// Splitting comes before decoding, so an encoded "&" or "=" stays inside its
					// key or value. Without "=", Equals is npos and the whole pair becomes a key
					// with an empty value.
					const std::string Key = FormDecode(Pair.substr(0, Equals));
					const std::string Value = Equals == std::string::npos ? std::string() : FormDecode(Pair.substr(Equals + 1));
					if (Key == "Signature")
					{
						Signature = Value;
						bHasSignature = true;
					}
					else if (!Params.emplace(Key, Value).second)
					{
						return Answer(Response, 400, "InvalidParameter", "parameter " + Key + " given twice", RequestId);
					}
				}

				for (const char* Required : {"AccessKeyId", "Action", "Format", "PhoneNumbers", "SignName", "SignatureMethod", "SignatureNonce", "SignatureVersion", "TemplateCode", "Timestamp", "Version"})
				{
					// The find comes first because operator[] would insert a missing key. Past
					// this loop every required key exists, so the Params[...] lookups below add
					// nothing to the text that is signed.
					if (Params.find(Required) == Params.end() || Params[Required].empty())
					{
						return Answer(Response, 400, "MissingParameter", std::string("missing ") + Required, RequestId);
					}
				}
				if (!bHasSignature)
				{
					return Answer(Response, 400, "MissingSignature", "missing Signature", RequestId);
				}
				if (Params["Action"] != "SendSms" || Params["Version"] != "2017-05-25")
				{
					return Answer(Response, 400, "InvalidAction.NotFound", "no action " + Params["Action"] + " in version " + Params["Version"], RequestId);
				}
				if (Params["SignatureMethod"] != "HMAC-SHA1" || Params["SignatureVersion"] != "1.0")
				{
					return Answer(Response, 400, "InvalidSignatureMethod", "only HMAC-SHA1, version 1.0", RequestId);
				}
				long long Stamp = 0;
				if (!ParseTimestamp(Params["Timestamp"], Stamp))
				{
					return Answer(Response, 400, "InvalidTimeStamp.Format", "Timestamp is not YYYY-MM-DDThh:mm:ssZ", RequestId);
				}
				// The distance counts in both directions, past and future, and a stamp exactly
				// MaxSkewSeconds away still passes.
				if (MaxSkewSeconds > 0 && std::abs(static_cast<double>(Stamp - static_cast<long long>(std::time(nullptr)))) > MaxSkewSeconds)
				{
					return Answer(Response, 400, "InvalidTimeStamp.Expired", "Timestamp is too far from now", RequestId);
				}

				std::string Secret;
				{
					std::lock_guard Lock(Mutex);
					const auto Found = Secrets.find(Params["AccessKeyId"]);
					if (Found == Secrets.end())
					{
						return Answer(Response, 404, "InvalidAccessKeyId.NotFound", "Specified access key is not found.", RequestId);
					}
					Secret = Found->second;
				}

				std::string Canonical;
				for (const auto& [Key, Value] : Params)
				{
					Canonical += Canonical.empty() ? "" : "&";
					Canonical += CanonicalEncode(Key);
					Canonical += '=';
					Canonical += CanonicalEncode(Value);
				}
				// The pairs are thus encoded twice: a comma in a value is "%2C" in Canonical and
				// "%252C" here, while the joining "=" and "&" appear as "%3D" and "%26".
				const std::string StringToSign = "GET&" + CanonicalEncode("/") + "&" + CanonicalEncode(Canonical);
				if (HmacSha1Base64(Secret + "&", StringToSign) != Signature)
				{
					return Answer(Response, 400, "SignatureDoesNotMatch", "Specified signature is not matched with our calculation. server string to sign is:" + StringToSign, RequestId);
				}

				// A nonce is spent only once the signature has matched, so a request rejected
				// earlier may come again with the same one. Test and insert share one lock, so of
				// two simultaneous requests with one nonce just one succeeds.
				std::lock_guard Lock(Mutex);
				if (!UsedNonces.insert(Params["SignatureNonce"]).second)
				{
					return Answer(Response, 400, "SignatureNonceUsed", "Specified signature nonce was used already.", RequestId);
				}
				Answer(Response, 200, "OK", "OK", RequestId);
			}

			std::string NextRequestId()
			{
				std::lock_guard Lock(Mutex);
				// The prefix has 15 characters and a 64-bit count at most 20 digits, so 36 bytes
				// with the NUL fit. The first id ends in 00000001.
				char Text[40];
				std::snprintf(Text, sizeof(Text), "LOCALCLOUD-SMS-%08llu", ++RequestCount);
				return Text;
			}

			// Guards UsedNonces and RequestCount, which change as requests come in. Secrets is
			// filled in the constructor and only read afterwards.
			std::mutex Mutex;
			std::map<std::string, std::string> Secrets;
			std::set<std::string> UsedNonces;
			double MaxSkewSeconds = 900.0;
			unsigned long long RequestCount = 0;
		};
	}

	LOCALCLOUD_REGISTER_SERVICE("sms", [](const FServiceContext& Context) { return std::make_unique<FSmsService>(Context); });
}
