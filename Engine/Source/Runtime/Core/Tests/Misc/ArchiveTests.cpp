/*
 * Moves one reader through a normal read, an overrun and a far seek, each starting where the last
 * left it.
 */
#include "Serialization/MemoryReader.h"

#include <gtest/gtest.h>

namespace
{
	TEST(MemoryReader, ReadsInOrderAndFlagsAReadPastTheEnd)
	{
		const TArray<uint8> Bytes = {1, 2, 3, 4, 5};
		FMemoryReader Reader(Bytes);
		EXPECT_TRUE(Reader.IsLoading());
		EXPECT_EQ(Reader.TotalSize(), 5);

		uint8 Two[2] = {};
		Reader.Serialize(Two, 2);
		EXPECT_EQ(Two[0], 1);
		EXPECT_EQ(Two[1], 2);
		EXPECT_EQ(Reader.Tell(), 2);

		Reader.Seek(4);
		// One byte is left at offset 4, so asking for three fails without moving the position.
		uint8 Past[3] = {9, 9, 9};
		Reader.Serialize(Past, 3);
		EXPECT_TRUE(Reader.IsError());
		EXPECT_EQ(Past[0], 0);
		EXPECT_EQ(Reader.Tell(), 4);
		EXPECT_FALSE(Reader.Close());

		Reader.Seek(99);
		EXPECT_TRUE(Reader.AtEnd());
	}
}
