/*
 * Trades an access key for a speech token over HTTP. applyNlsToken posts the key pair as JSON with
 * libcurl, gathers the answer through Collect and hands it to ReadTokenAnswer, which decides
 * whether it is a token. A failure leaves Token and ExpireTime as they were, sets ErrorMsg and
 * returns -1 when the transfer did not succeed, -2 for a status other than 200 or -3 for an
 * unusable answer.
 */
#include "nlsToken.h"
#include "nlsClient.h"
#include "nlsTokenAnswer.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <limits>

namespace AlibabaNlsCommon
{
	namespace
	{
		// The local cloud's token exchange on 127.0.0.1.
		const char* const DefaultTokenUrl = "http://127.0.0.1:18210/token";

		// libcurl may deliver the body in several pieces, not zero-terminated, hence the append by
		// length. Returning a smaller count would abort the transfer.
		size_t Collect(char* Data, size_t Size, size_t Count, void* User)
		{
			static_cast<std::string*>(User)->append(Data, Size * Count);
			return Size * Count;
		}
	}

	bool ReadTokenAnswer(const std::string& Answer, std::string& OutToken, unsigned int& OutExpireTime)
	{
		const nlohmann::json Reply = nlohmann::json::parse(Answer, nullptr, false);
		if (Reply.is_discarded() || !Reply.is_object() || !Reply.contains("Token") || !Reply["Token"].is_object()
			|| !Reply["Token"].contains("Id") || !Reply["Token"]["Id"].is_string() || !Reply["Token"].contains("ExpireTime")
			|| !Reply["Token"]["ExpireTime"].is_number_unsigned()
			|| Reply["Token"]["ExpireTime"].get<std::uint64_t>() > std::numeric_limits<unsigned int>::max())
		{
			// An expiry that is negative or beyond what the token keeps would
			// wrap into some other time: the answer is no token.
			return false;
		}
		// Written after all checks, so a refused answer leaves both outputs alone. With a 32-bit
		// unsigned int, 4294967295 is the largest expiry taken; 4294967296, -1 and 1.5 are
		// refused.
		OutToken = Reply["Token"]["Id"].get<std::string>();
		OutExpireTime = Reply["Token"]["ExpireTime"].get<unsigned int>();
		return true;
	}

	std::string NlsToken::getTokenUrl()
	{
		const char* Override = std::getenv("VESK_NLS_TOKEN_URL");
		// A variable that is set but empty counts as not set.
		return Override && *Override ? std::string(Override) : std::string(DefaultTokenUrl);
	}

	int NlsToken::applyNlsToken()
	{
		AlibabaNls::NlsClient* Client = AlibabaNls::NlsClient::getInstance();
		const std::string Body = nlohmann::json{{"AccessKeyId", AccessKeyId}, {"AccessKeySecret", KeySecret}}.dump();
		std::string Answer;
		long Status = 0;
		CURL* Curl = curl_easy_init();
		if (!Curl)
		{
			ErrorMsg = "no HTTP handle";
			return -1;
		}
		curl_slist* Headers = curl_slist_append(nullptr, "Content-Type: application/json");
		curl_easy_setopt(Curl, CURLOPT_URL, getTokenUrl().c_str());
		curl_easy_setopt(Curl, CURLOPT_HTTPHEADER, Headers);
		// libcurl does not copy this text, so Body must live until the transfer is over.
		curl_easy_setopt(Curl, CURLOPT_POSTFIELDS, Body.c_str());
		curl_easy_setopt(Curl, CURLOPT_POSTFIELDSIZE, (long)Body.size());
		curl_easy_setopt(Curl, CURLOPT_WRITEFUNCTION, Collect);
		curl_easy_setopt(Curl, CURLOPT_WRITEDATA, &Answer);
		curl_easy_setopt(Curl, CURLOPT_TIMEOUT, 10L);
		// Keeps the timeout from using signals, which do not mix with threads.
		curl_easy_setopt(Curl, CURLOPT_NOSIGNAL, 1L);
		const CURLcode Code = curl_easy_perform(Curl);
		curl_easy_getinfo(Curl, CURLINFO_RESPONSE_CODE, &Status);
		curl_slist_free_all(Headers);
		curl_easy_cleanup(Curl);
		if (Code != CURLE_OK)
		{
			ErrorMsg = curl_easy_strerror(Code);
			Client->log(AlibabaNls::LogError, "token exchange unreachable: " + ErrorMsg);
			return -1;
		}
		if (Status != 200)
		{
			ErrorMsg = "token exchange answered " + std::to_string(Status);
			Client->log(AlibabaNls::LogError, ErrorMsg);
			return -2;
		}
		if (!ReadTokenAnswer(Answer, Token, ExpireTime))
		{
			ErrorMsg = "token exchange answer without token";
			Client->log(AlibabaNls::LogError, ErrorMsg);
			return -3;
		}
		ErrorMsg.clear();
		// The log gets the expiry, not the token itself.
		Client->log(AlibabaNls::LogInfo, "token obtained, expires at " + std::to_string(ExpireTime));
		return 0;
	}
}
