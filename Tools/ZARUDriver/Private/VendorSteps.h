// The driver's vendor steps: each calls one of the vendor module's latent
// request functions (or its stream node) as a game's Blueprint would, against
// the vendor service the settings name, and prints what came back: the chat
// reply, the speech's length, the combined reply's text, sound and animation,
// the animation of an uploaded WAV, and each streamed chunk's animation.
#pragma once

#include "DriverScript.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace ZARUDriver
{
	class FVendorSteps
	{
	public:
		enum class EResult
		{
			Running,
			Done,
			Failed,
		};

		explicit FVendorSteps(std::function<void(const std::string&)> InPrint);
		~FVendorSteps();

		// StepTime: seconds since the step started; a step that gets no
		// answer within its bound fails.
		EResult Run(const FStep& Step, double StepTime, bool bFirstFrame, std::string& Why);
		// What each vendor step produced, for the report.
		nlohmann::json Report() const;

	private:
		struct FState;
		std::unique_ptr<FState> State;
		std::function<void(const std::string&)> Print;
	};
}
