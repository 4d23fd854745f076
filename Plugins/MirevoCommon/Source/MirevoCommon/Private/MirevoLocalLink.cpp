/*
 * Builds and parses the local link's messages through one pair of variadic templates. Each public
 * function fixes a message number and a field list and hands both to Write or Read, so a writer
 * and its reader must name the same fields, with the same types, in the same order. Readers reset
 * their output, check the head and then fill the fields until one fails.
 */
#include "MirevoLocalLink.h"

#include "Stream/VeskIOStream.h"
#include "VeskNetChannelType.h"

namespace MirevoLocalLink
{
	namespace
	{
		template <typename... T>
		TArray<uint8> Write(uint32 Number, const FGuid& ChannelID, const T&... Values)
		{
			TArray<uint8> Bytes;
			FVeskIOStream Stream(Bytes);
			// The head's parameter count comes from the argument list, so adding a field updates
			// it. The fold below then streams the values strictly left to right, which fixes their
			// order in the message.
			Stream << ProtocolHead(Number, ChannelID, (uint8)sizeof...(T));
			((Stream << Values), ...);
			return Bytes;
		}

		// The parameters of message Number in order, stopping at the first that
		// does not fit; a string's count that claims more than is left is a
		// failed read (the stream checks it).
		template <typename... T>
		bool Read(uint32 Number, const TArray<uint8>& Message, T&... Values)
		{
			// Reading never changes the bytes; the stream only keeps a reference.
			FVeskIOStream Stream(const_cast<TArray<uint8>&>(Message));
			ProtocolHead Head;
			Stream >> Head;
			// A message too short for its head, or carrying another number, is refused before a
			// field is touched. The channel and the parameter count in the head are not compared.
			if (Stream.HasError() || Head.ProtocolNumber != Number)
			{
				return false;
			}
			return Stream.ReadInOrder(Values...);
		}
	}

	TArray<uint8> WriteSynthesisRequest(const FGuid& ChannelID, const FSynthesisRequest& Request)
	{
		return Write(VP_RecognitionSynthesisRequests, ChannelID, Request.Index, Request.Content, Request.Teller);
	}

	bool ReadSynthesisRequest(const TArray<uint8>& Message, FSynthesisRequest& Out)
	{
		// Clears what an earlier read left in Out, so a field that is not reached holds its
		// default (Index -1) and not an old value.
		Out = FSynthesisRequest();
		return Read(VP_RecognitionSynthesisRequests, Message, Out.Index, Out.Content, Out.Teller);
	}

	TArray<uint8> WriteSynthesisResponse(const FGuid& ChannelID, const FSynthesisResponse& Response)
	{
		return Write(VP_RecognitionSynthesisResponses, ChannelID, Response.Index, Response.Audio, Response.BlendShape, Response.Result);
	}

	bool ReadSynthesisResponse(const TArray<uint8>& Message, FSynthesisResponse& Out)
	{
		Out = FSynthesisResponse();
		return Read(VP_RecognitionSynthesisResponses, Message, Out.Index, Out.Audio, Out.BlendShape, Out.Result);
	}

	TArray<uint8> WriteCredentials(const FGuid& ChannelID, const FCredentials& Credentials)
	{
		return Write(VP_AlibabaCloudInitializationRequests, ChannelID, Credentials.Token, Credentials.AppKey, Credentials.ExpireTime);
	}

	bool ReadCredentials(const TArray<uint8>& Message, FCredentials& Out)
	{
		Out = FCredentials();
		return Read(VP_AlibabaCloudInitializationRequests, Message, Out.Token, Out.AppKey, Out.ExpireTime);
	}

	TArray<uint8> WriteByteResponse(uint32 ProtocolNumber, const FGuid& ChannelID, uint8 Value)
	{
		// The type of Value sets its width in the message: uint8 takes one byte, where an int32
		// would take four.
		return Write(ProtocolNumber, ChannelID, Value);
	}

	bool ReadByteResponse(uint32 ProtocolNumber, const TArray<uint8>& Message, uint8& Out)
	{
		Out = 0;
		return Read(ProtocolNumber, Message, Out);
	}

	TArray<uint8> WriteStartSpeechRecognition(const FGuid& ChannelID)
	{
		return Write(VP_StartSpeechRecognitionRequests, ChannelID);
	}

	TArray<uint8> WriteEndSpeechRecognition(const FGuid& ChannelID)
	{
		return Write(VP_EndSpeechRecognitionRequests, ChannelID);
	}

	TArray<uint8> WriteRecognitionText(const FGuid& ChannelID, const FString& Text)
	{
		return Write(VP_SpeechRecognitionResponses, ChannelID, Text);
	}

	bool ReadRecognitionText(const TArray<uint8>& Message, FString& Out)
	{
		Out.Empty();
		return Read(VP_SpeechRecognitionResponses, Message, Out);
	}
}
