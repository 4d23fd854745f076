// Stand-in for the engine's image wrapper module (IImageWrapperModule, IImageWrapper, EImageFormat), over libpng and libjpeg.
#pragma once

#include "CoreMinimal.h"
#include "IImageWrapper.h"

class IImageWrapperModule
{
public:
	// The engine loads this module by its name "ImageWrapper"; here it is the
	// one object of the process, made on first use.
	static IImageWrapperModule& Get();

	// A reader and writer of the format; null for a format it does not know.
	virtual TSharedPtr<IImageWrapper> CreateImageWrapper(const EImageFormat InFormat) = 0;

	virtual ~IImageWrapperModule() = default;
};
