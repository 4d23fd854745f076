// The token exchange's answer: {"Token": {"Id": text, "ExpireTime": integer}}.
#pragma once

#include <string>

namespace AlibabaNlsCommon
{
	// False, leaving both outputs as they were, for any other answer.
	bool ReadTokenAnswer(const std::string& Answer, std::string& OutToken, unsigned int& OutExpireTime);
}
