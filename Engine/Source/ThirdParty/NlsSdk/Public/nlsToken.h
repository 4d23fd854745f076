// Stand-in for the cloud speech SDK's token object (AlibabaNlsCommon::NlsToken): an access key exchanged for a token over HTTP.
#pragma once

#include "nlsGlobal.h"

#include <string>

namespace AlibabaNlsCommon
{
	class NLS_SDK_API NlsToken
	{
	public:
		NlsToken() = default;

		void setAccessKeyId(const std::string& accessKeyId) { AccessKeyId = accessKeyId; }
		void setKeySecret(const std::string& keySecret) { KeySecret = keySecret; }

		// Posts the key pair as a JSON body to the token exchange (the address
		// of VESK_NLS_TOKEN_URL, else the local cloud's default) and reads the
		// token and its expiry. 0 on success; a negative code otherwise:
		// -1 no answer, -2 the exchange refused (status other than 200),
		// -3 an answer without token or expiry. The key pair never travels in
		// the address and never reaches the SDK log.
		int applyNlsToken();

		const char* getToken() const { return Token.c_str(); }
		unsigned int getExpireTime() const { return ExpireTime; }
		const char* getErrorMsg() const { return ErrorMsg.c_str(); }

		// The exchange address in use.
		static std::string getTokenUrl();

	private:
		std::string AccessKeyId;
		std::string KeySecret;
		std::string Token;
		unsigned int ExpireTime = 0;
		std::string ErrorMsg;
	};
}
