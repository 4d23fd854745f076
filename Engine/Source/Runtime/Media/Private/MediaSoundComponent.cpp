/*
 * Creates an audio component on first registration and forwards volume and stop calls to it.
 * Before that, both calls do nothing.
 */
#include "MediaSoundComponent.h"
#include "MediaPlayer.h"

void UMediaSoundComponent::OnRegister()
{
	Super::OnRegister();
	// Registering again keeps the existing component and does not restart it.
	if (!AudioComponent)
	{
		AudioComponent = NewObject<UAudioComponent>(this, UAudioComponent::StaticClass(), TEXT("AudioComponent"));
		AudioComponent->Play();
	}
}

void UMediaSoundComponent::SetVolumeMultiplier(float NewVolumeMultiplier)
{
	if (AudioComponent)
	{
		AudioComponent->SetVolumeMultiplier(NewVolumeMultiplier);
	}
}

void UMediaSoundComponent::Stop()
{
	if (AudioComponent)
	{
		AudioComponent->Stop();
	}
}

IMPLEMENT_VESK_CLASS(UMediaSoundComponent, "/Script/MediaAssets")
{
	VESK_PROPERTY(MediaPlayer);
	VESK_PROPERTY(AudioComponent);
}
