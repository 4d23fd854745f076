/*
 * Encodes a run of flat grey frames and muxes them into a container file. Write sets up the muxer,
 * the encoder and one reused frame, passes each frame through Drain, and then flushes with a null
 * frame. One success flag runs through the stages, so a failure skips the remaining work but still
 * reaches the shared cleanup, which also deletes a partial file.
 */
#include "VeskTestVideo.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <cstdio>
#include <string>

namespace VeskTestVideo
{
	namespace
	{
		// Sends one frame and writes out whatever packets are ready. EAGAIN (the encoder wants
		// more input) and EOF (the flush is complete) both end the loop as success. A null Frame
		// starts the flush, after which the encoder takes no more frames.
		bool Drain(AVCodecContext* Codec, AVFormatContext* Format, AVStream* Stream, AVFrame* Frame)
		{
			if (avcodec_send_frame(Codec, Frame) < 0)
			{
				return false;
			}
			AVPacket* Packet = av_packet_alloc();
			bool bOk = Packet != nullptr;
			while (bOk)
			{
				const int Result = avcodec_receive_packet(Codec, Packet);
				if (Result == AVERROR(EAGAIN) || Result == AVERROR_EOF)
				{
					break;
				}
				if (Result < 0)
				{
					bOk = false;
					break;
				}
				// Encoder timestamps count frames, while writing the header may have given the
				// stream another time base. At 10 fps, frame 3 becomes 300 in a millisecond time
				// base.
				av_packet_rescale_ts(Packet, Codec->time_base, Stream->time_base);
				Packet->stream_index = Stream->index;
				bOk = av_interleaved_write_frame(Format, Packet) >= 0;
			}
			av_packet_free(&Packet);
			return bOk;
		}
	}

	bool Write(const FString& Path, double Seconds, int32 FramesPerSecond, int32 Width, int32 Height)
	{
		const std::string File = TCHAR_TO_UTF8(*Path);
		AVFormatContext* Format = nullptr;
		if (avformat_alloc_output_context2(&Format, nullptr, nullptr, File.c_str()) < 0 || !Format)
		{
			return false;
		}
		const AVCodec* Encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
		AVStream* Stream = Encoder ? avformat_new_stream(Format, nullptr) : nullptr;
		AVCodecContext* Codec = Stream ? avcodec_alloc_context3(Encoder) : nullptr;
		AVFrame* Frame = av_frame_alloc();
		bool bOk = Codec && Frame;
		if (bOk)
		{
			Codec->width = Width;
			Codec->height = Height;
			Codec->time_base = AVRational{1, FramesPerSecond};
			Codec->framerate = AVRational{FramesPerSecond, 1};
			Codec->pix_fmt = AV_PIX_FMT_YUV420P;
			Codec->gop_size = FramesPerSecond;
			// Such containers store the codec headers once, in the file header. The flag has to be
			// set before the encoder is opened.
			if (Format->oformat->flags & AVFMT_GLOBALHEADER)
			{
				Codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
			}
			bOk = avcodec_open2(Codec, Encoder, nullptr) >= 0 && avcodec_parameters_from_context(Stream->codecpar, Codec) >= 0;
			Stream->time_base = Codec->time_base;
		}
		if (bOk && !(Format->oformat->flags & AVFMT_NOFILE))
		{
			bOk = avio_open(&Format->pb, File.c_str(), AVIO_FLAG_WRITE) >= 0;
		}
		bOk = bOk && avformat_write_header(Format, nullptr) >= 0;
		if (bOk)
		{
			Frame->format = Codec->pix_fmt;
			Frame->width = Width;
			Frame->height = Height;
			bOk = av_frame_get_buffer(Frame, 0) >= 0;
		}
		// Rounds to the nearest frame: 1.5 s at 10 fps gives int(15.5) = 15.
		const int64_t Frames = int64_t(Seconds * FramesPerSecond + 0.5);
		for (int64_t Index = 0; bOk && Index < Frames; ++Index)
		{
			// The encoder may still hold a reference to the buffer of the previous frame, so it
			// must not be overwritten in place.
			bOk = av_frame_make_writable(Frame) >= 0;
			for (int Plane = 0; bOk && Plane < 3; ++Plane)
			{
				const int Rows = Plane == 0 ? Height : Height / 2;
				for (int Row = 0; Row < Rows; ++Row)
				{
					// Luma steps by 7 a frame and stays within 16 to 215: frame 1 is 23, frame 29
					// wraps to 19. Chroma 128 is neutral, which keeps the picture grey.
					memset(Frame->data[Plane] + Row * Frame->linesize[Plane], Plane == 0 ? int(16 + (Index * 7) % 200) : 128, Frame->linesize[Plane]);
				}
			}
			Frame->pts = Index;
			bOk = bOk && Drain(Codec, Format, Stream, Frame);
		}
		bOk = bOk && Drain(Codec, Format, Stream, nullptr);
		if (bOk)
		{
			bOk = av_write_trailer(Format) >= 0;
		}
		// Freeing the format context does not close the file, so it is closed here, after the
		// trailer. pb is null if the open failed.
		if (Format->pb && !(Format->oformat->flags & AVFMT_NOFILE))
		{
			avio_closep(&Format->pb);
		}
		av_frame_free(&Frame);
		avcodec_free_context(&Codec);
		avformat_free_context(Format);
		if (!bOk)
		{
			std::remove(File.c_str());
		}
		return bOk;
	}
}
