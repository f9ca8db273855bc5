// The controls' drawing: draws per second of a 200 x 100 push-button (its
// picture stretched, a shadowed caption) and of a 160 x 40 label turned
// "90 up", each beside its baseline measured in the same run: the same
// picture stretched and text drawn with QPainter alone, and the same
// rotation by QImage::transformed. The ratio rows time the two in turn, in
// processor time.
// Aims: the button within twice its baseline, the turned label within four
// times.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include <QApplication>
#include <QPainter>
#include <QTransform>

#include "controls/brel_static.h"
#include "controls/button_drawing.h"
#include "controls/face_picture_cache.h"
#include "platform/controls/tests/offscreen.h"

namespace {

using namespace quor::controls::rimbolt;

// The offscreen application with the pinned font, as the tests have it.
QApplication& Application() { return quor::controls::testing::OffscreenApplication(); }

const QFont& Font() {
    static const QFont font("DejaVu Sans", 8);
    return font;
}

CaptionLook Caption() { return {u"Standard", Font(), 0x000000, 0x808080, 0xFFFFFF, false, true, 0, 2}; }

// The push-button's face as the control draws it.
QImage Button(const QImage& background, const QImage& picture) {
    return DrawFace(background, picture, Caption(), 0, {});
}

// The same with QPainter alone: the picture stretched, the caption and two
// shadow copies.
QImage ButtonBaseline(const QImage& background, const QImage& picture) {
    QImage face = background.copy();
    QPainter painter(&face);
    painter.setFont(Font());
    painter.drawImage(face.rect(), picture);
    painter.setPen(Qt::white);
    for (int k = 1; k <= 2; ++k) painter.drawText(face.rect().translated(k, k), Qt::AlignCenter, "Standard");
    painter.setPen(Qt::black);
    painter.drawText(face.rect(), Qt::AlignCenter, "Standard");
    return face;
}

QImage Label() {
    QImage target(160, 40, QImage::Format_RGB32);
    target.fill(QColor(236, 236, 236));
    const LabelLook look{{u"Turned label", Font(), 0x000000, 0x808080, 0xFFFFFF, false, false, 0, 2}, 0, 1, true};
    DrawLabel(target, look, 0xECECEC);
    return target;
}

// The same turn by QImage: the text drawn upright, then rotated.
QImage LabelBaseline() {
    QImage upright(40, 160, QImage::Format_RGB32);
    upright.fill(QColor(236, 236, 236));
    QPainter painter(&upright);
    painter.setFont(Font());
    painter.drawText(upright.rect(), Qt::AlignLeft | Qt::AlignVCenter, "Turned label");
    painter.end();
    return upright.transformed(QTransform().rotate(270));
}

struct Inputs {
    QImage background{200, 100, QImage::Format_RGB32};
    QImage picture = LoadBitmap(204);
    Inputs() {
        Application();
        background.fill(QColor(236, 236, 236));
    }
};

void BM_Button(benchmark::State& state) {
    Inputs in;
    for (auto _ : state) benchmark::DoNotOptimize(Button(in.background, in.picture));
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Button);

void BM_ButtonBaseline(benchmark::State& state) {
    Inputs in;
    for (auto _ : state) benchmark::DoNotOptimize(ButtonBaseline(in.background, in.picture));
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ButtonBaseline);

void BM_TurnedLabel(benchmark::State& state) {
    Application();
    for (auto _ : state) benchmark::DoNotOptimize(Label());
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurnedLabel);

void BM_TurnedLabelBaseline(benchmark::State& state) {
    Application();
    for (auto _ : state) benchmark::DoNotOptimize(LabelBaseline());
    state.counters["draws/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TurnedLabelBaseline);

// The thread's processor time of a batch: on a shared machine the wall
// clock counts the other programs' turns too.
template <class Work>
double BatchCpuNs(int count, Work work) {
    timespec start{}, end{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (int i = 0; i < count; ++i) work();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    return double(end.tv_sec - start.tv_sec) * 1e9 + double(end.tv_nsec - start.tv_nsec);
}

// Each round times a batch of the control's drawing, then one of its
// baseline; "ratio" is control / baseline over all rounds.
template <class Own, class Base>
void Ratio(benchmark::State& state, Own own, Base base) {
    double own_ns = 0, base_ns = 0;
    for (auto _ : state) {
        own_ns += BatchCpuNs(20, [&] { benchmark::DoNotOptimize(own()); });
        base_ns += BatchCpuNs(20, [&] { benchmark::DoNotOptimize(base()); });
    }
    state.counters["ratio"] = own_ns / base_ns;
    const double draws = 20.0 * static_cast<double>(state.iterations());
    state.counters["own_ns"] = own_ns / draws;
    state.counters["baseline_ns"] = base_ns / draws;
}

void BM_ButtonAgainstBaseline(benchmark::State& state) {
    Inputs in;
    Ratio(
        state, [&] { return Button(in.background, in.picture); },
        [&] { return ButtonBaseline(in.background, in.picture); });
}
BENCHMARK(BM_ButtonAgainstBaseline);

void BM_TurnedLabelAgainstBaseline(benchmark::State& state) {
    Application();
    Ratio(state, Label, LabelBaseline);
}
BENCHMARK(BM_TurnedLabelAgainstBaseline);

}  // namespace

// Images of a draw are freed and made again at once: the heap keeps its
// memory, so that neither side pays the system for giving it back (on a
// virtual machine that cost dwarfs the drawing).
int main(int argc, char** argv) {
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
