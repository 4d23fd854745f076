// The words of the driver's tutoria steps (see TutoriaSteps.h), parsed
// without the engine so the script format can be checked on its own.
#pragma once

#include "DriverScript.h"

#include <string>
#include <vector>

namespace ZARUDriver
{
	// Bound of the tutoria steps that wait (open, video, play, pause, next, previous), in seconds.
	constexpr double DefaultTutoriaTimeout = 30.0;

	// The words after "tutoria"; false with a message when they do not fit.
	bool ParseTutoriaStep(const std::vector<std::string>& Words, FStep& Step, std::string& Error);
}
