/*
 * Runs FAES in place on small buffers and compares the bytes with a known AES-256 vector, with
 * results from the same key in other forms, and with the original input after refusals. In the
 * first two tests a buffer is encrypted and then decrypted, so the second half depends on the
 * first. The last test compares its buffer only after all the refused calls have run.
 */
#include "Misc/AES.h"
#include "MiscTestSupport.h"

#include <cstring>

namespace
{
	FAES::FAESKey Fips197Key()
	{
		FAES::FAESKey Key;
		for (int32 i = 0; i < 32; ++i)
		{
			Key.Key[i] = uint8(i);
		}
		return Key;
	}

	// Plain, Cipher and the key bytes 0 to 31 form one vector, so changing any of them breaks the
	// match.
	const uint8 Plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
	const uint8 Cipher[16] = {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89};

	TEST(AES, Fips197Aes256VectorInPlaceBlockByBlock)
	{
		// Two equal blocks encrypt to two equal blocks: each block on its own (ECB).
		uint8 Data[32];
		std::memcpy(Data, Plain, 16);
		std::memcpy(Data + 16, Plain, 16);
		ASSERT_TRUE(FAES::EncryptData(Data, 32, Fips197Key()));
		EXPECT_EQ(0, std::memcmp(Data, Cipher, 16));
		EXPECT_EQ(0, std::memcmp(Data + 16, Cipher, 16));
		ASSERT_TRUE(FAES::DecryptData(Data, 32, Fips197Key()));
		EXPECT_EQ(0, std::memcmp(Data, Plain, 16));
		EXPECT_EQ(0, std::memcmp(Data + 16, Plain, 16));
	}

	TEST(AES, AnsiAndByteKeysMatchTheKeyStruct)
	{
		const char* AnsiKey = "0cc175b9c0f1b6a831c399e269772661";
		FAES::FAESKey Key;
		// The 32 characters are the key bytes as they stand, not hex digits decoded into 16 bytes.
		std::memcpy(Key.Key, AnsiKey, 32);
		uint8 A[48], B[48], C[48];
		for (int32 i = 0; i < 48; ++i)
		{
			A[i] = B[i] = C[i] = uint8(i * 7);
		}
		ASSERT_TRUE(FAES::EncryptData(A, 48, Key));
		ASSERT_TRUE(FAES::EncryptData(B, 48, AnsiKey));
		ASSERT_TRUE(FAES::EncryptData(C, 48, reinterpret_cast<const uint8*>(AnsiKey), 32));
		EXPECT_EQ(0, std::memcmp(A, B, 48));
		EXPECT_EQ(0, std::memcmp(A, C, 48));
		ASSERT_TRUE(FAES::DecryptData(B, 48, AnsiKey));
		for (int32 i = 0; i < 48; ++i)
		{
			EXPECT_EQ(B[i], uint8(i * 7));
		}
	}

	TEST(AES, RefusedInputsLeaveTheDataAlone)
	{
		uint8 Data[33];
		for (int32 i = 0; i < 33; ++i)
		{
			Data[i] = uint8(i);
		}
		// None is a multiple of the 16-byte block; 15 and 17 sit on either side of one.
		const uint64 BadSizes[] = {1, 15, 17, 33};
		for (uint64 Size : BadSizes)
		{
			EXPECT_FALSE(FAES::EncryptData(Data, Size, Fips197Key())) << Size;
			EXPECT_FALSE(FAES::DecryptData(Data, Size, Fips197Key())) << Size;
		}
		EXPECT_FALSE(FAES::EncryptData(Data, 16, "short key"));
		// One character too many: 33 instead of 32.
		EXPECT_FALSE(FAES::EncryptData(Data, 16, "0cc175b9c0f1b6a831c399e2697726610"));
		EXPECT_FALSE(FAES::EncryptData(Data, 16, static_cast<const ANSICHAR*>(nullptr)));
		EXPECT_FALSE(FAES::EncryptData(Data, 16, Fips197Key().Key, 16));
		for (int32 i = 0; i < 33; ++i)
		{
			EXPECT_EQ(Data[i], uint8(i));
		}
		// Zero is a multiple of 16, so an empty range succeeds.
		EXPECT_TRUE(FAES::EncryptData(Data, 0, Fips197Key()));

		FAES::FAESKey Key;
		EXPECT_FALSE(Key.IsValid());
		// Setting just the last byte shows that the check reaches the end of the key.
		Key.Key[31] = 1;
		EXPECT_TRUE(Key.IsValid());
		Key.Reset();
		EXPECT_FALSE(Key.IsValid());
	}
}
