/*
 * Encodes RGBA pictures into a video file with FFmpeg. Open builds the muxer, encoder, frame
 * buffer and colour converter; each Write converts one picture, sends it to the encoder and drains
 * the packets that are ready; Finish flushes the rest and writes the trailer. Calls must come in
 * that order, and a failure leaves its text in error_. The frame count doubles as the timestamp of
 * the next picture.
 */
#include "engine/media/clip_writer.hpp"

#include <string>

#include "engine/media/detail/ffmpeg.hpp"

namespace engine {

using namespace media_detail;

struct ClipWriter::Impl {
  OutputPtr output;
  CodecPtr codec;
  FramePtr frame;
  PacketPtr packet;
  ScalerPtr scaler;
  AVStream* stream = nullptr;
  int width = 0, height = 0;
  // Set once flushing starts; from then on Write and Finish are refused.
  bool finished = false;
};

ClipWriter::ClipWriter() = default;
ClipWriter::~ClipWriter() = default;

bool ClipWriter::Open(const std::filesystem::path& file, const ClipWriterOptions& o) {
  // Opening again drops any clip still in progress, even if the new options turn out to be
  // invalid.
  impl_.reset();
  frames_ = 0;
  QuietLibraryLog();
  auto fail = [&](std::string why) {
    error_ = file.string() + ": " + why;
    impl_.reset();
    return false;
  };
  // YUV420P stores colour at half size both ways, 128 x 128 for a 256 x 256 picture, so odd sizes
  // do not divide.
  if (o.width <= 0 || o.height <= 0 || o.width % 2 || o.height % 2) return fail("the size must be even and positive");
  if (o.frameRate <= 0) return fail("the frame rate must be positive");
  const bool mp4 = file.extension() == ".mp4";
  if (!mp4 && file.extension() != ".webm") return fail("only .webm (VP9) and .mp4 (H.264) are written");
  const char* encoderName = mp4 ? "libx264" : "libvpx-vp9";
  const AVCodec* encoder = avcodec_find_encoder_by_name(encoderName);
  if (!encoder) return fail(std::string("this build has no ") + encoderName + " encoder");

  // Built in a local and moved to impl_ only at the end, so every early return frees the partial
  // setup and leaves the writer closed.
  auto impl = std::make_unique<Impl>();
  AVFormatContext* raw = nullptr;
  if (int rc = avformat_alloc_output_context2(&raw, nullptr, nullptr, file.c_str()); rc < 0 || !raw) {
    return fail(ErrorText(rc));
  }
  impl->output.reset(raw);
  impl->stream = avformat_new_stream(raw, nullptr);
  impl->codec.reset(avcodec_alloc_context3(encoder));
  impl->frame.reset(av_frame_alloc());
  impl->packet.reset(av_packet_alloc());
  if (!impl->stream || !impl->codec || !impl->frame || !impl->packet) return fail("out of memory");

  AVCodecContext* c = impl->codec.get();
  c->width = o.width;
  c->height = o.height;
  // One tick per frame: at 30 frames per second, timestamp 45 means 1.5 s.
  c->time_base = {1, o.frameRate};
  c->framerate = {o.frameRate, 1};
  c->pix_fmt = AV_PIX_FMT_YUV420P;
  c->gop_size = o.keyFrameInterval;
  c->bit_rate = 0;  // constant quality
  c->thread_count = 1;
  // Containers such as MP4 keep the codec headers in the file header, not in the packets. The
  // encoder has to know this before it is opened.
  if (raw->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  const std::string quality = std::to_string(o.quality);
  av_opt_set(c->priv_data, "crf", quality.c_str(), 0);
  if (mp4) {
    av_opt_set(c->priv_data, "preset", "slow", 0);
  } else {
    av_opt_set(c->priv_data, "deadline", "good", 0);
    av_opt_set(c->priv_data, "cpu-used", "1", 0);
  }
  if (int rc = avcodec_open2(c, encoder, nullptr); rc < 0) return fail("cannot start the encoder: " + ErrorText(rc));
  // Comes after avcodec_open2, which fills in the codec headers that are copied here.
  if (int rc = avcodec_parameters_from_context(impl->stream->codecpar, c); rc < 0) return fail(ErrorText(rc));
  // Only a request: writing the header may change the stream's time base, which is why Drain
  // rescales.
  impl->stream->time_base = c->time_base;
  impl->stream->avg_frame_rate = c->framerate;

  if (!(raw->oformat->flags & AVFMT_NOFILE)) {
    if (int rc = avio_open(&raw->pb, file.c_str(), AVIO_FLAG_WRITE); rc < 0) return fail(ErrorText(rc));
  }
  if (int rc = avformat_write_header(raw, nullptr); rc < 0) return fail(ErrorText(rc));

  AVFrame* f = impl->frame.get();
  f->format = c->pix_fmt;
  f->width = o.width;
  f->height = o.height;
  if (int rc = av_frame_get_buffer(f, 0); rc < 0) return fail(ErrorText(rc));
  impl->scaler.reset(sws_getContext(o.width, o.height, AV_PIX_FMT_RGBA, o.width, o.height, AV_PIX_FMT_YUV420P,
                                    SWS_BICUBIC, nullptr, nullptr, nullptr));
  if (!impl->scaler) return fail("cannot convert the pictures");
  impl->width = o.width;
  impl->height = o.height;
  impl_ = std::move(impl);
  error_.clear();
  return true;
}

// Moves finished packets from the encoder to the file. EAGAIN means the encoder wants more input
// and EOF that a flush is complete; both are normal ends.
bool ClipWriter::Drain() {
  Impl& w = *impl_;
  for (;;) {
    const int rc = avcodec_receive_packet(w.codec.get(), w.packet.get());
    if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
    if (rc < 0) {
      error_ = "encoding failed: " + ErrorText(rc);
      return false;
    }
    // If the muxer works in milliseconds, timestamp 45 at 30 frames per second becomes 1500.
    av_packet_rescale_ts(w.packet.get(), w.codec->time_base, w.stream->time_base);
    w.packet->stream_index = w.stream->index;
    // Takes over the packet's data and leaves the packet blank, ready for the next round.
    if (int wr = av_interleaved_write_frame(w.output.get(), w.packet.get()); wr < 0) {
      error_ = "writing failed: " + ErrorText(wr);
      return false;
    }
  }
}

bool ClipWriter::Write(const std::uint8_t* rgba) {
  if (!impl_ || impl_->finished) {
    error_ = "not open";
    return false;
  }
  Impl& w = *impl_;
  AVFrame* f = w.frame.get();
  // The encoder may still hold the previous picture's buffer; this gives the frame a new one in
  // that case instead of overwriting it.
  if (int rc = av_frame_make_writable(f); rc < 0) {
    error_ = ErrorText(rc);
    return false;
  }
  // Read from the last row up: the picture's top row is the buffer's last.
  const int stride = w.width * 4;
  // For a 2 x 4 picture the stride is 8 bytes: reading starts at byte 24 and steps back by 8 to
  // byte 0.
  const std::uint8_t* src[4] = {rgba + static_cast<std::ptrdiff_t>(w.height - 1) * stride, nullptr, nullptr, nullptr};
  const int srcStride[4] = {-stride, 0, 0, 0};
  sws_scale(w.scaler.get(), src, srcStride, 0, w.height, f->data, f->linesize);
  f->pts = frames_;
  if (int rc = avcodec_send_frame(w.codec.get(), f); rc < 0) {
    error_ = "encoding failed: " + ErrorText(rc);
    return false;
  }
  // Counts pictures the encoder accepted, before their packets are written; the encoder may hold
  // some back.
  ++frames_;
  return Drain();
}

bool ClipWriter::Finish() {
  if (!impl_ || impl_->finished) {
    error_ = "not open";
    return false;
  }
  Impl& w = *impl_;
  w.finished = true;
  // A null frame tells the encoder that no more input follows, so Drain runs until EOF. The
  // trailer must wait for those last packets.
  avcodec_send_frame(w.codec.get(), nullptr);
  if (!Drain()) return false;
  if (int rc = av_write_trailer(w.output.get()); rc < 0) {
    error_ = "cannot complete the file: " + ErrorText(rc);
    return false;
  }
  impl_.reset();  // closes the file
  return true;
}

}  // namespace engine
