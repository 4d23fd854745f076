// The SMS answer reader and the query encoder over arbitrary bytes: no crash,
// and an encoded text holds only unreserved characters and triplets.
#include "Containers/StringConv.h"
#include "VeskAlibabaSmsUtils.h"
#include "VeskSmsSigning.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	const FString Text = VeskUtf8ToString(std::string_view(reinterpret_cast<const char*>(Data), Size));
	(void)UVeskAlibabaSmsUtils::IsSendSmsOK(Text);
	const std::string Encoded = VeskStringToUtf8(VeskSms::Encode(Text));
	if (Encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~%") != std::string::npos)
	{
		std::abort();
	}
	return 0;
}
