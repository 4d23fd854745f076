/*
 * Checks the MD5, SHA-1 and HMAC-SHA1 code against published test vectors. The plain hashes are
 * computed both in one call and through the incremental Update and Final path, which must agree
 * however the input is cut. Raw digests are turned into text by Hex before they are compared. The
 * tests share no state, and each incremental run uses a new hasher.
 */
#include "Misc/SecureHash.h"
#include "MiscTestSupport.h"

#include <string>

namespace
{
	// Writes the high four bits of each byte first, so 0xd4 becomes "d4". The letters are lower
	// case, so expected strings compared with this must be too.
	std::string Hex(const uint8* Data, int32 Num)
	{
		static const char* Digits = "0123456789abcdef";
		std::string Out;
		for (int32 i = 0; i < Num; ++i)
		{
			Out += Digits[Data[i] >> 4];
			Out += Digits[Data[i] & 15];
		}
		return Out;
	}

	TEST(SecureHash, Md5Rfc1321Suite)
	{
		struct FCase { const char* Input; const char* Digest; };
		const FCase Cases[] = {
			{"", "d41d8cd98f00b204e9800998ecf8427e"},
			{"a", "0cc175b9c0f1b6a831c399e269772661"},
			{"abc", "900150983cd24fb0d6963f7d28e17f72"},
			{"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
			{"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
			{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
			{"12345678901234567890123456789012345678901234567890123456789012345678901234567890", "57edf4a22be3c955ac49da2e2107b67a"},
		};
		for (const FCase& C : Cases)
		{
			EXPECT_EQ(Utf8(FMD5::HashAnsiString(*Wide(C.Input))), C.Digest) << C.Input;
			// Takes the bytes as they are, while the call above starts from a wide string and has
			// to narrow it first.
			EXPECT_EQ(Utf8(FMD5::HashBytes(reinterpret_cast<const uint8*>(C.Input), std::strlen(C.Input))), C.Digest);

			// Fed in uneven pieces, the digest is the same.
			FMD5 Md5;
			const size_t Len = std::strlen(C.Input);
			// Piece sizes run 1, 3, 5 and so on, because At advances by the old Piece before Piece
			// grows. For the 80-character input the first eight pieces add up to 64, and the ninth
			// is cut from 17 to the 16 bytes left. An empty input skips the loop, so Final must
			// also work without an Update.
			for (size_t At = 0, Piece = 1; At < Len; At += Piece, Piece += 2)
			{
				Md5.Update(reinterpret_cast<const uint8*>(C.Input) + At, std::min(Piece, Len - At));
			}
			uint8 Digest[16];
			Md5.Final(Digest);
			EXPECT_EQ(Hex(Digest, 16), C.Digest);
		}
		// The engine hashes the narrow form: one byte per character.
		EXPECT_EQ(Utf8(FMD5::HashAnsiString(u"\u00e9")), Utf8(FMD5::HashBytes(reinterpret_cast<const uint8*>("\xE9"), 1)));
	}

	TEST(SecureHash, Sha1Fips180Vectors)
	{
		// The expected digests are in upper case because they are compared with ToString() and not
		// with Hex.
		struct FCase { std::string Input; const char* Digest; };
		const FCase Cases[] = {
			{"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
			{"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
			{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
			{std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
		};
		for (const FCase& C : Cases)
		{
			EXPECT_EQ(Utf8(FSHA1::HashBuffer(C.Input.data(), C.Input.size()).ToString()), C.Digest);
			FSHA1 Sha;
			// 4093 is not a multiple of SHA-1's 64-byte block (63 * 64 + 61), so pieces end inside
			// a block and the rest must be carried to the next Update. The million-byte input
			// takes 244 full pieces and a last one of 1308 bytes.
			for (size_t At = 0; At < C.Input.size(); At += 4093)
			{
				Sha.Update(reinterpret_cast<const uint8*>(C.Input.data()) + At, std::min<size_t>(4093, C.Input.size() - At));
			}
			// Final completes the padding and the last block, so it must come before GetHash.
			Sha.Final();
			uint8 Out[20];
			Sha.GetHash(Out);
			FSHAHash Hash;
			std::memcpy(Hash.Hash, Out, 20);
			EXPECT_EQ(Utf8(Hash.ToString()), C.Digest);
		}
	}

	TEST(SecureHash, HmacSha1Rfc2202Vectors)
	{
		// Key and Data are std::string so that their lengths travel with the bytes. The 80-byte
		// keys are longer than the 64-byte block, which makes HMAC hash the key first.
		struct FCase { std::string Key; std::string Data; const char* Digest; };
		const FCase Cases[] = {
			{std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
			{"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
			{std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
			{std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15\x16\x17\x18\x19", 25), std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
			{std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
			{std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First", "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
			{std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data", "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
		};
		for (const FCase& C : Cases)
		{
			uint8 Out[20];
			FSHA1::HMACBuffer(C.Key.data(), uint32(C.Key.size()), C.Data.data(), C.Data.size(), Out);
			EXPECT_EQ(Hex(Out, 20), C.Digest) << C.Data;
		}
		// An empty key and message still give the defined digest.
		uint8 Empty[20];
		// Null pointers are accepted here because both lengths are zero.
		FSHA1::HMACBuffer(nullptr, 0, nullptr, 0, Empty);
		EXPECT_EQ(Hex(Empty, 20), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
	}
}
