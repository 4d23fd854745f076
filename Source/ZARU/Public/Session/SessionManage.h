// The two lower layers of the chat screen's session manager: the launcher of
// the local server (a child process on its own UDP port) and the local link
// that carries messages 16 to 24 to it.
#pragma once

#include "CoreMinimal.h"
#include "Delegates/Delegate.h"
#include "HAL/PlatformProcess.h"
#include "MirevoLocalLink.h"
#include "Templates/SharedPointer.h"
#include "VeskNetChannelType.h"

class FVeskChannel;
class FVeskNetManage;
class UWorld;

class FSessionManage : public TSharedFromThis<FSessionManage>
{
public:
	virtual ~FSessionManage() = default;
	virtual void Init(UWorld* World) {}
	virtual void Tick(float DeltaTime);
	virtual void OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel) {}
	virtual void OnLinkState(EVeskNetErrorType Type) {}

	FVeskNetManage* GetNetManage() const { return NetManage; }

protected:
	// The local link; only Close destroys it.
	FVeskNetManage* NetManage = nullptr;
	FDelegateHandle RecvProtocolHandle;
};

class FLaunchLocalSessionManage : public FSessionManage
{
public:
	FLaunchLocalSessionManage();
	virtual ~FLaunchLocalSessionManage() override;
	virtual void Tick(float DeltaTime) override;

	// Starts the server on Port and links to it 2.0 s later.
	bool LaunchServer(int32 Port);

	// Ends and reaps a server whose link never joined; one that joined ends by
	// itself when its link closes. Called by the owner after Close.
	void ReleaseServer();

	// Ports are taken from [BasePort, BasePort + PortRange) in turn.
	static constexpr int32 PortRange = 100;
	// A server that is missing or ended is not started again sooner than this.
	static constexpr float RestartBackOff = 1.0f;
	// Waited after a start before the link is opened.
	static constexpr float ConnectDelay = 2.0f;

	FString ServerPath;
	FProcHandle ServerProcess;
	uint32 ServerProcessId = 0;
	int32 BasePort = 10000;
	int32 NextPort = 10000;
	// The link of the running server has joined at least once.
	bool bServerJoined = false;
	// Seconds until the next start may happen.
	float RestartWait = 0.0f;

protected:
	// The scheduled link to the server started on Port; the derived layer opens it.
	virtual void OnServerStarted(uint32 Port) {}
	bool IsServerRunning();
};

DECLARE_DELEGATE_OneParam(FOnSpeechRecognitionDelegate, const FString&);
DECLARE_DELEGATE_OneParam(FOnAlibabaCloudValidationDelegate, uint8);

class FLocalSessionManage : public FLaunchLocalSessionManage
{
public:
	virtual ~FLocalSessionManage() override;
	virtual void Tick(float DeltaTime) override;
	virtual void OnNetMessage(uint32 ProtocolNumber, FVeskChannel* Channel) override;
	virtual void OnLinkState(EVeskNetErrorType Type) override;
	virtual void SetKeys(const FString& InAppKey, const FString& InToken, int32 InExpireTime);
	virtual void OnSpeechResult(int32 Index, const FString& AudioPath, const FString& BlendShapeJsonPath, uint8 Result) {}

	// Opens the local link to 127.0.0.1:Port; a link held before is closed first.
	void Connect(uint32 Port);
	void SendKeys();
	// True only when message 16 went out on a link.
	bool RequestSpeechSynthesis(int32 Index, const FString& Content, const FString& Teller);
	void StartSpeechRecognition();
	void EndSpeechRecognition();
	void Close();

	// The local link has joined (handshake done).
	bool IsLinked() const;

	FOnSpeechRecognitionDelegate OnSpeechRecognition;
	FOnAlibabaCloudValidationDelegate OnAlibabaCloudValidation;
	FString AppKey;
	FString Token;
	int32 ExpireTime = 0;

protected:
	virtual void OnServerStarted(uint32 Port) override;
	// The link held so far is being closed; what was sent on it gets no answer.
	virtual void OnLinkClosed() {}
	// The server on the link accepted the speech keys: it can take sentences.
	virtual void OnServerReady() {}
	// Sends the message WriteMessage makes for the link's channel; false without one.
	bool SendMessage(const TFunction<TArray<uint8>(const FGuid& ChannelID)>& WriteMessage);
	// Waited again when the started server has not bound its port yet.
	float ConnectRetry = 0.5f;
};

namespace MirevoSession
{
	// The path of a file the local server named in message 17 (Base64 of its
	// 8-bit path), or empty: it must be a regular file inside one of the
	// server's result folders and not larger than MaxBytes.
	FString DecodeServerFile(const FString& Encoded, const FString& ServerSavedDir, const TCHAR* Folder, int64 MaxBytes);
	// The Saved folder of the server program at ServerPath (its project folder's).
	FString GetServerSavedDir(const FString& ServerPath);
	// True when a UDP socket bound to Port on this machine belongs to process Pid.
	bool IsUdpPortOwnedBy(uint32 Pid, int32 Port);
}
