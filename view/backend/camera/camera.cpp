/*
 * Runs the camera behind a window: a capture thread converts frames and offers them to a
 * FrameExchange, whose posts bring camera_proc on the GUI thread to store a first image or
 * repaint. Each window's CameraRecord owns the device list, the running stream and the Capture
 * that the stream's callback writes to. open_camera must come first, since it attaches that
 * record; selecting, grabbing and painting look it up again through the window. Stopping the
 * stream always comes before freeing its Capture.
 */
#include "view/backend/camera/camera.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/display/display.h"
#include "platform/display/message-loop.h"
#include "platform/display/window.h"
#include "runtime/codec/image-codecs.h"
#include "runtime/codec/image-pixels.h"
#include "runtime/core/cell-views.h"
#include "runtime/core/raise.h"
#include "runtime/datatypes/block.h"
#include "runtime/datatypes/float.h"
#include "runtime/datatypes/image.h"
#include "runtime/datatypes/integer.h"
#include "runtime/datatypes/object.h"
#include "runtime/datatypes/word.h"
#include "runtime/eval/stack.h"
#include "runtime/io/print-hooks.h"
#include "runtime/text/string-utf8.h"
#include "view/backend/camera/camera-exchange.h"
#include "view/backend/faces/facets.h"
#include "view/backend/windows/window-data.h"

namespace zel::gui {
namespace {

// Frames larger than this on a side are taken for a driver's fault.
constexpr uint32_t max_frame_side = 16384;

// Checks that each row holds its pixels and that the bytes reach the end of the last row, whose
// padding may be absent. Callers rule out a height of 0 first, since height - 1 would wrap around.
bool fits(const camera::Frame& frame, uint32_t bytes_per_pixel) {
    return frame.stride >= size_t{frame.width} * bytes_per_pixel &&
           frame.bytes.size() >= size_t{frame.stride} * (frame.height - 1) + size_t{frame.width} * bytes_per_pixel;
}

void resize(CameraPicture& picture, uint32_t width, uint32_t height) {
    picture.width = width, picture.height = height;
    picture.bgra.resize(size_t{width} * height * 4);
}

// The nearest integer, halves up.
long round_half_up(double value) { return static_cast<long>(std::floor(value + 0.5)); }

}  // namespace

bool frame_to_picture(const camera::Frame& frame, CameraPicture& picture) {
    if (frame.format == camera::format_mjpeg) {
        const auto decoded = image_codec::decode_jpeg(frame.bytes);
        if (!decoded.bitmap) return false;
        const image_codec::Bitmap& bitmap = *decoded.bitmap;
        resize(picture, bitmap.width, bitmap.height);
        // The copy takes the bitmap's whole byte count, so it relies on the bitmap having 4 bytes
        // a pixel and no row padding, the size resize has just made.
        std::memcpy(picture.bgra.data(), bitmap.pixels.get(), bitmap.bytes());
        return true;
    }
    // Must come before fits, which counts on a height of at least 1; the upper bound also limits
    // how much resize can be asked to allocate.
    if (frame.width == 0 || frame.height == 0 || frame.width > max_frame_side || frame.height > max_frame_side)
        return false;
    if (frame.format == camera::format_yuyv) {
        // Two pixels share 4 bytes, hence 2 bytes a pixel and an even width.
        if (frame.width % 2 || !fits(frame, 2)) return false;  // pixels come in pairs
        resize(picture, frame.width, frame.height);
        const bool full = frame.quantization == camera::Quantization::full;
        for (uint32_t y = 0; y < frame.height; ++y) {
            const uint8_t* src = frame.bytes.data() + size_t{y} * frame.stride;
            uint8_t* dst = picture.bgra.data() + size_t{y} * frame.width * 4;
            (full ? image_pixels::yuy2_to_bgra : image_pixels::yuy2_limited_to_bgra)(frame.width, 1, src, dst);
        }
        return true;
    }
    if (frame.format == camera::format_bgra || frame.format == camera::format_bgrx ||
        frame.format == camera::format_bgr4) {
        if (!fits(frame, 4)) return false;
        resize(picture, frame.width, frame.height);
        for (uint32_t y = 0; y < frame.height; ++y) {
            uint8_t* dst = picture.bgra.data() + size_t{y} * frame.width * 4;
            std::memcpy(dst, frame.bytes.data() + size_t{y} * frame.stride, size_t{frame.width} * 4);
            // Byte 3 of each pixel is overwritten whatever the source held there, which makes all
            // three formats opaque.
            for (uint32_t x = 0; x < frame.width; ++x) dst[size_t{x} * 4 + 3] = 255;
        }
        return true;
    }
    return false;
}

VideoPlace fit_video(long box_width, long box_height, double ratio) {
    const double w = static_cast<double>(box_width), h = static_cast<double>(box_height);
    // Written as !(ratio > 0) so that NaN is caught too, along with zero and negative ratios; the
    // video then fills the whole box.
    if (!(ratio > 0) || !std::isfinite(ratio)) return {0, 0, box_width, box_height};
    if (h * ratio >= w) {
        const double height = w / ratio;
        return {0, round_half_up((h - height) / 2), box_width, round_half_up(height)};
    }
    // The box is wider than the video: 800 by 300 with ratio 1.5 gives a width of 450 and a left
    // edge of 175.
    const double width = h * ratio;
    return {round_half_up((w - width) / 2), 0, round_half_up(width), box_height};
}

}  // namespace zel::gui

// ---------------------------------------------------------------------------------------
// The camera record of a window and its capture thread.

namespace zel::gui {
namespace {

using namespace display;

// The capture thread's side: each frame converted, then offered; one that does not
// decode is dropped.
struct Capture {
    FrameExchange exchange;
    CameraPicture converted;  // the capture thread's own
    bool first_awaited = true;  // the capture thread's, read at destruction once it is joined
    // The count raised here is lowered exactly once: by deliver after the first converted frame,
    // or by the destructor when none came.
    explicit Capture(HWND window) : exchange(window) { await_first_post(1); }
    ~Capture() {
        if (first_awaited) await_first_post(-1);
    }
    void deliver(const camera::Frame& frame) {
        if (!frame_to_picture(frame, converted)) return;
        // offer swaps the picture with the latest one, so converted comes back holding older
        // pixels, whose memory the next conversion reuses.
        exchange.offer(converted);
        // The count is lowered only after offer has made its posts, so there is no moment when the
        // wait is over but the first post is still to come.
        if (first_awaited) {
            first_awaited = false;
            await_first_post(-1);
        }
    }
};

// What a camera window keeps between messages. stream and capture are set together and cleared
// together, so a non-null capture means there is a stream as well.
struct CameraRecord {
    std::vector<camera::Device> devices;
    std::unique_ptr<Capture> capture;
    std::unique_ptr<camera::Stream> stream;
    double ratio = 0;  // this camera's own: width / height of its video
    i32 device = 0;    // the number of the device shown, from 1; 0 for none

    ~CameraRecord() { close(); }
    // The stream stops, its thread joined, before anything it writes goes.
    void close() {
        if (stream) {
            // The callback holds a bare pointer to the Capture, so the thread has to end here
            // before capture is reset below. Closing twice does no harm: the second call finds no
            // stream and leaves the thread count alone.
            stream->stop();
            stream.reset();
            count_thread_source(-1);
        }
        capture.reset();
        device = 0;
    }
};

// Null when the window has no record or no camera was opened in it. The cast is not checked at run
// time, so the window must be one whose type_record holds a CameraRecord or nothing.
CameraRecord* record_of(HWND window) {
    WindowRecord* record = window_record(window);
    return record ? static_cast<CameraRecord*>(record->type_record.get()) : nullptr;
}

void say(const char* line) { stdio::write_output_line(line); }

void set_ratio(const Cell& face, double ratio) {
    static const Cell ratio_word = word::make_global("ratio");
    const i32 index = object::field_index(face, ratio_word);
    // The ratio is written only over a float already in the field; a face without the field, or
    // with another type in it, is left alone.
    if (index < 0 || !object::values_head(face)[index].is(Type::float_)) return;
    store_field_quietly(face, static_cast<u32>(index), float_::cell(ratio));
}

// Starts device `number` (from 1) in place of the current one; false, with the line
// printed, when it cannot be started.
bool start_device(HWND window, CameraRecord& record, const Cell& face, i32 number) {
    // Counted wide: the smallest integer has no device before it.
    const i64 index = i64{number} - 1;
    // With two devices, 1 and 2 pass, while 0 (index -1) and 3 (index 2) raise. This happens
    // before the close below, so a bad number leaves the current device running.
    if (index < 0 || static_cast<u64>(index) >= record.devices.size()) {
        const Cell asked = integer::cell(number);
        raise(ErrorId::access_cannot_open, &asked);
    }
    // The old stream is stopped before the new one starts, which also covers choosing the same
    // device again. If the start then fails, no device is shown.
    record.close();
    auto capture = std::make_unique<Capture>(window);  // wants the first frame
    // Frames may arrive before the Capture is moved into the record. The pointer stays good
    // because moving the unique_ptr does not move the object.
    Capture* to = capture.get();
    auto stream = camera::start(record.devices[static_cast<size_t>(index)],
                                [to](const camera::Frame& frame) { to->deliver(frame); });
    // The local Capture goes with this return, and its destructor gives back the first-post count.
    if (!stream) {
        say("This device cannot preview!");
        return false;
    }
    // Paired with the -1 in close, which runs only while a stream is held; a failed start must
    // therefore not count.
    count_thread_source(1);
    record.capture = std::move(capture);
    record.stream = std::move(stream);
    record.device = number;
    record.ratio = static_cast<double>(record.stream->width()) / record.stream->height();
    set_ratio(face, record.ratio);
    InvalidateRect(window, nullptr, 0);
    return true;
}

// none stops the camera, an integer starts that device, and other types are ignored. An integer
// with no record, as when open_camera found no hardware, raises the same error as a number out of
// range.
void select_device(HWND window, const Cell& face, const Cell& selected) {
    CameraRecord* record = record_of(window);
    if (selected.is(Type::none)) {
        if (record) record->close();
        if (IsWindow(window)) InvalidateRect(window, nullptr, 0);
        return;
    }
    if (!selected.is(Type::integer)) return;
    const i32 n = integer::get(selected);
    if (!record) raise(ErrorId::access_cannot_open, &selected);
    start_device(window, *record, face, n);
}

Cell image_of_picture(const CameraPicture& picture) {
    // An empty picture, as before the first frame, gives none rather than an image of no size.
    if (picture.width == 0 || picture.height == 0) return none_cell;
    return image::from_pixels(picture.width, picture.height, picture.bgra.data());
}

// Paints the latest picture fitted into the window, on black.
void paint(HWND window) {
    PAINTSTRUCT ps;
    cairo_t* cr = BeginPaint(window, &ps);
    if (!cr) return;
    RECT client;
    GetClientRect(window, &client);
    // The whole window is blackened first, so the bars beside a fitted video, or a window with no
    // picture yet, come out black.
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    CameraRecord* record = record_of(window);
    if (record && record->capture)
        record->capture->exchange.with_latest([&](const CameraPicture& latest) {
            if (!latest.width || !latest.height) return;
            // The ratio is taken from the picture itself, not from the record, so the fit follows
            // the frames that really arrive.
            const VideoPlace place = fit_video(client.width(), client.height(),
                                               static_cast<double>(latest.width) / latest.height);
            // Cairo reads the pixels only while it paints, under the lock.
            cairo_surface_t* frame = cairo_image_surface_create_for_data(
                const_cast<uint8_t*>(latest.bgra.data()), CAIRO_FORMAT_RGB24, static_cast<int>(latest.width),
                static_cast<int>(latest.height), static_cast<int>(latest.width * 4));
            // Moved first and scaled second, so the offset stays in window pixels: a 640-wide
            // picture in a 320-wide place is drawn at scale 0.5 from place.left. The RGB24 format
            // ignores the fourth byte of each pixel.
            cairo_save(cr);
            cairo_translate(cr, static_cast<double>(place.left), static_cast<double>(place.top));
            cairo_scale(cr, static_cast<double>(place.width) / latest.width,
                        static_cast<double>(place.height) / latest.height);
            cairo_set_source_surface(cr, frame, 0, 0);
            cairo_paint(cr);
            cairo_restore(cr);
            cairo_surface_destroy(frame);
        });
    EndPaint(window, &ps);
}

// A frame waits in state ready: it becomes the face's image when that is none.
void take_ready_frame(HWND window) {
    CameraRecord* record = record_of(window);
    CameraPicture frame;
    // Taking the frame sets the exchange idle even if the face already has an image, in which case
    // the frame is dropped. A post that arrives after a grab has used the frame finds the state
    // idle and does nothing.
    if (!record || !record->capture || !record->capture->exchange.take_ready(frame)) return;
    if (const auto face = face_of(window); face && object_field(*face, face_field::image).is(Type::none)) {
        const Cell image = image_of_picture(frame);
        store_field_quietly(*face, face_field::image, image);
    }
}

}  // namespace

// Lists the devices into the face's data, attaches a new record to the window and starts the
// selected device, if any. With no device list or an empty one it prints a line and attaches
// nothing.
void open_camera(HWND window, const Cell& face) {
    auto devices = camera::list_devices();
    if (!devices) return say("Error Creating Device Enumerator");
    if (devices->empty()) return say("No video capture hardware");
    WindowRecord* window_data = window_record(window);
    if (!window_data) return;
    auto record = std::make_shared<CameraRecord>();
    record->devices = std::move(*devices);
    // The block is built in one stack slot and each name in a second above it; each push has its
    // drop, so the stack ends level.
    Cell* names = stack::push_slot();
    block::make_at(names, 2);
    for (const camera::Device& device : record->devices) {
        Cell* name = stack::push_slot();
        *name = unicode::string_of_utf8(device.name);
        block::append_value(*names, *name);
        stack::drop(1);
    }
    store_field_quietly(face, face_field::data, *names);
    stack::drop(1);
    // Attached before the start, so that messages posted by the new capture thread find the
    // record, and a start that raises still leaves one for a later selection.
    window_data->type_record = record;
    const Cell selected = object_field(face, face_field::selected);
    if (selected.is(Type::integer)) {
        // Cleared first, so a device that does not start leaves 0.0 instead of an earlier ratio.
        set_ratio(face, 0.0);
        start_device(window, *record, face, integer::get(selected));
    }
}

void select_camera(HWND window, const Cell& face) {
    select_device(window, face, object_field(face, face_field::selected));
}

Cell camera_shown(HWND window) {
    const CameraRecord* record = record_of(window);
    // Device numbers count from 1, so 0 can stand for no device and gives none.
    return record && record->device ? integer::cell(record->device) : none_cell;
}

void grab_camera_frame(HWND window, const Cell& face) {
    // Emptied before the wait, so a grab that fails or times out leaves none, not an old image.
    store_field_quietly(face, face_field::image, none_cell);
    CameraRecord* record = record_of(window);
    CameraPicture frame;
    // A stream that ended (its device gone) sends nothing more: no wait for it.
    if (!record || !record->capture || record->stream->ended() || !record->capture->exchange.grab(frame)) return;
    const Cell image = image_of_picture(frame);
    store_field_quietly(face, face_field::image, image);
}

// Reads the latest picture without asking for a frame, so it neither waits nor changes the
// exchange's state.
Cell camera_picture(HWND window) {
    CameraRecord* record = record_of(window);
    if (!record || !record->capture) return none_cell;
    return image_of_picture(record->capture->exchange.latest());
}

LRESULT camera_proc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
    switch (message) {
    case WM_DESTROY:
        // Ends the capture thread while the window is being destroyed; the record itself stays
        // until its owner lets it go, and its destructor may close it again.
        if (CameraRecord* record = record_of(window)) record->close();
        break;
    case camera_frame_ready:
        take_ready_frame(window);
        break;
    case camera_new_picture:
        if (CameraRecord* record = record_of(window); record && record->capture) {
            // The flag is cleared before the repaint is asked for, so a picture arriving from here
            // on posts again. Until then offer holds back further posts, which keeps at most one
            // waiting.
            record->capture->exchange.picture_seen();
            InvalidateRect(window, nullptr, 0);
        }
        break;
    case WM_PAINT:
        paint(window);
        // Returns at once, since paint has already done the BeginPaint and EndPaint that the
        // default handling would do.
        return 0;
    }
    return DefWindowProc(window, message, wp, lp);
}

}  // namespace zel::gui
