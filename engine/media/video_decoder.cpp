/*
 * Gets pictures out of a video file with FFmpeg. Open sets up the reader and the codec and fills
 * info_ from the header; each Next then asks the codec for a picture, feeds it packets while it
 * has none, and scales the result into the caller's buffer. FFmpeg's state lives in Impl, which is
 * installed when Open has fully succeeded, so the other calls test for it first. When pictures run
 * out, Ended decides between a normal end and a broken file.
 */
#include "engine/media/video_decoder.hpp"

#include <algorithm>
#include <cstdio>

#include "engine/media/detail/ffmpeg.hpp"

namespace engine {

using namespace media_detail;

struct VideoDecoder::Impl {
  InputPtr input;
  CodecPtr codec;
  FramePtr frame;
  PacketPtr packet;
  ScalerPtr scaler;
  int stream = -1;
  AVRational timeBase{1, 1};
  std::int64_t startTime = 0;
  // Pictures given out since Open or Rewind; gives the time when a frame carries no timestamp.
  std::int64_t framesOut = 0;
  double lastSeconds = -1;  // time of the last frame given out in this pass
  bool draining = false;  // the file has ended; the decoder gives back what it holds
};

// Defined here because unique_ptr needs the complete Impl to delete it.
VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() = default;
VideoDecoder::VideoDecoder(VideoDecoder&&) noexcept = default;
VideoDecoder& VideoDecoder::operator=(VideoDecoder&&) noexcept = default;

bool VideoDecoder::isOpen() const { return impl_ && impl_->codec; }

void VideoDecoder::Close() {
  impl_.reset();
  info_ = {};
}

bool VideoDecoder::Open(const std::filesystem::path& file) {
  Close();
  error_.clear();
  QuietLibraryLog();
  auto fail = [&](std::string why) {
    error_ = std::move(why);
    impl_.reset();
    return false;
  };
  auto impl = std::make_unique<Impl>();
  AVFormatContext* raw = nullptr;
  if (int rc = avformat_open_input(&raw, file.c_str(), nullptr, nullptr); rc < 0) return fail(ErrorText(rc));
  // Owned from here on: on failure avformat_open_input has already freed the context.
  impl->input.reset(raw);
  if (int rc = avformat_find_stream_info(raw, nullptr); rc < 0) return fail(ErrorText(rc));
  const AVCodec* decoder = nullptr;
  impl->stream = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (impl->stream == AVERROR_DECODER_NOT_FOUND) return fail("no decoder for its video in this build");
  if (impl->stream < 0 || !decoder) return fail("no video stream");
  const AVStream* st = raw->streams[impl->stream];
  if (st->codecpar->width <= 0 || st->codecpar->height <= 0) return fail("no picture size");

  impl->codec.reset(avcodec_alloc_context3(decoder));
  if (!impl->codec) return fail("out of memory");
  if (int rc = avcodec_parameters_to_context(impl->codec.get(), st->codecpar); rc < 0) return fail(ErrorText(rc));
  // One thread: the player already decodes off the main thread, and small clips gain nothing.
  impl->codec->thread_count = 1;
  if (int rc = avcodec_open2(impl->codec.get(), decoder, nullptr); rc < 0) return fail(ErrorText(rc));
  impl->frame.reset(av_frame_alloc());
  impl->packet.reset(av_packet_alloc());
  if (!impl->frame || !impl->packet) return fail("out of memory");
  impl->timeBase = st->time_base;
  impl->startTime = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;

  // Filled after the last step that can fail, so a failed Open leaves info_ empty as Close made
  // it.
  info_.width = st->codecpar->width;
  info_.height = st->codecpar->height;
  const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
  info_.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
  if (st->duration != AV_NOPTS_VALUE && st->duration > 0) {
    info_.length = static_cast<double>(st->duration) * av_q2d(st->time_base);
  } else if (raw->duration > 0) {
    // The container's duration counts microseconds: 2500000 gives 2.5 s.
    info_.length = static_cast<double>(raw->duration) / AV_TIME_BASE;
  }
  info_.codec = decoder->name;
  impl_ = std::move(impl);
  return true;
}

VideoDecoder::Result VideoDecoder::Ended() {
  // A file cut short (or damaged so that reading stops) simply runs out of frames: the length its
  // header gives tells it apart from a clip that is over.
  const double frame = info_.frameRate > 0 ? 1.0 / info_.frameRate : 0.0;
  // At 25 frames per second and 10 s, the limit is 9.94 s. A last picture at 9.92 s ends at 9.96 s
  // and passes; one at 9.88 s ends at 9.92 s and is an error. Without a length or a rate, running
  // out is a plain End.
  if (info_.length > 0 && frame > 0 && impl_->lastSeconds + frame < info_.length - 1.5 * frame) {
    char why[96];
    std::snprintf(why, sizeof why, "the file is cut short or damaged (it stops at %.2f s of %.2f s)",
                  std::max(impl_->lastSeconds + frame, 0.0), info_.length);
    error_ = why;
    return Result::Error;
  }
  return Result::End;
}

bool VideoDecoder::Rewind() {
  if (!isOpen()) return false;
  Impl& d = *impl_;
  if (int rc = av_seek_frame(d.input.get(), d.stream, d.startTime, AVSEEK_FLAG_BACKWARD); rc < 0) {
    error_ = "cannot go back to the start: " + ErrorText(rc);
    return false;
  }
  // Drops pictures held from before the seek and lets a drained codec take packets again.
  avcodec_flush_buffers(d.codec.get());
  d.draining = false;
  d.framesOut = 0;
  d.lastSeconds = -1;
  return true;
}

VideoDecoder::Result VideoDecoder::Next(std::uint8_t* rgba, int width, int height, double& seconds) {
  if (!isOpen()) {
    // Keeps the reason a failed Open left behind.
    if (error_.empty()) error_ = "not open";
    return Result::Error;
  }
  Impl& d = *impl_;
  AVCodecContext* codec = d.codec.get();
  AVFrame* frame = d.frame.get();
  for (;;) {
    // Asked before reading, since one packet may yield no picture or several.
    const int got = avcodec_receive_frame(codec, frame);
    if (got == 0) break;
    if (got == AVERROR_EOF) return Ended();
    if (got != AVERROR(EAGAIN)) {
      error_ = "damaged picture data: " + ErrorText(got);
      return Result::Error;
    }
    // The codec has nothing left to give and the file has no more packets, so looping on would
    // read past the end again.
    if (d.draining) return Ended();
    const int read = av_read_frame(d.input.get(), d.packet.get());
    if (read == AVERROR_EOF) {
      d.draining = true;
      // A null packet tells the codec that no more input comes, so it releases the pictures it
      // still holds.
      avcodec_send_packet(codec, nullptr);
      continue;
    }
    if (read < 0) {
      error_ = "cannot read: " + ErrorText(read);
      return Result::Error;
    }
    const bool ours = d.packet->stream_index == d.stream;
    const bool damaged = (d.packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
    // Packets of other streams, such as sound, are dropped and count as sent without error.
    const int sent = ours && !damaged ? avcodec_send_packet(codec, d.packet.get()) : 0;
    av_packet_unref(d.packet.get());
    if (ours && damaged) {
      error_ = "the file is cut short or damaged";
      return Result::Error;
    }
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      error_ = "damaged picture data: " + ErrorText(sent);
      return Result::Error;
    }
  }

  const std::int64_t ts = frame->best_effort_timestamp;
  if (ts != AV_NOPTS_VALUE) {
    // With a start of 512 and ticks of 1/512 s, timestamp 1536 gives 2 s.
    seconds = static_cast<double>(ts - d.startTime) * av_q2d(d.timeBase);
  } else {
    seconds = info_.frameRate > 0 ? static_cast<double>(d.framesOut) / info_.frameRate : 0.0;
  }
  ++d.framesOut;
  d.lastSeconds = seconds;

  // The cached call reuses the scaler when sizes and format are unchanged, and otherwise frees it
  // and makes another; release() hands it over so it is not freed twice.
  d.scaler.reset(sws_getCachedContext(d.scaler.release(), frame->width, frame->height,
                                      static_cast<AVPixelFormat>(frame->format), width, height, AV_PIX_FMT_RGBA,
                                      SWS_BILINEAR, nullptr, nullptr, nullptr));
  if (!d.scaler) {
    av_frame_unref(frame);
    error_ = "cannot convert its pictures";
    return Result::Error;
  }
  // Written from the last row up, so row 0 of the buffer is the picture's bottom.
  const int stride = width * 4;
  // For 4 x 3 pixels the stride is 16: writing starts at byte 32, then goes to 16 and 0.
  std::uint8_t* dst[4] = {rgba + static_cast<std::ptrdiff_t>(height - 1) * stride, nullptr, nullptr, nullptr};
  const int dstStride[4] = {-stride, 0, 0, 0};
  sws_scale(d.scaler.get(), frame->data, frame->linesize, 0, frame->height, dst, dstStride);
  av_frame_unref(frame);
  return Result::Frame;
}

}  // namespace engine
