// The chat service client: request records and bodies, answer decoding and sentences, the HTTP client and the Blueprint chat object.
#pragma once

#include "VeskChatGPTType.h"
#include "VeskChatGPTJson.h"
#include "VeskChatGPTStream.h"
#include "HTTP/VeskChatGPTHttp.h"
#include "Object/VeskChatGPTObject.h"
