// A one-pass reader of blend-shape replies of the usual shape, straight from
// the text into the response's fields: no document is built and numbers are
// read in place. Anything it does not know for certain how the document
// reading would take (escapes, duplicate members, values of another type, a
// malformed text) makes it give up, and the document reading decides.
#pragma once

#include "CoreMinimal.h"

class FVisemeSDKATLResponse;

namespace VisemeSDKFrameReader
{
	// True when Text was read and Out's fields set as the document reading
	// would set them; false leaves Out as it was.
	bool TryRead(const FString& Text, FVisemeSDKATLResponse& Out);

	// Reads Text through the JSON document: any text, members in any form.
	void ReadDocument(const FString& Text, FVisemeSDKATLResponse& Out);
}
