#include "toolkit/numeric_factor.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "toolkit/project_layout.h"

// Every sum, product and quotient here must be the one EPANET's loop computes: this file is
// compiled without contraction into fused multiply-adds (toolkit/CMakeLists.txt) and without
// any option that lets the compiler reorder floating-point operations.
#if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "numeric_factor.cpp must be compiled with IEEE arithmetic"
#endif

namespace wdn::engine {
namespace {

namespace layout = project_layout;

// The factorisation's work below which a system stays on the guest's own loop: there the
// copying in and out would cost more than threads gain (trees, mostly branched networks,
// small grids).
constexpr uint64_t least_work = uint64_t{1} << 22;
constexpr uint64_t least_work_per_entry = 16;
// Work per thread: below it, fewer threads.
constexpr uint64_t work_per_thread = uint64_t{1} << 22;
// A column above the subtrees with less work than this is not split among the threads.
constexpr uint64_t least_split_work = 1 << 14;
// Subtrees of at most this share of the work (1 / (threads * subtree_share)) are one task.
constexpr uint64_t subtree_share = 16;
// The columns near the root wait for each other every few tens of microseconds: on a machine
// busy with other work, eight threads solved slower than four.
constexpr unsigned most_threads = 4;

// wasm's f64.sqrt as the translation computes it: a NaN comes back quiet, with its payload.
double guestSqrt(double x) {
    if (std::isnan(x)) {
        uint64_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        bits |= uint64_t{1} << 51;
        std::memcpy(&x, &bits, sizeof x);
        return x;
    }
    return std::sqrt(x);
}

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits while `waiting(value)` holds: a brief spin, then sleep until the value changes.
template <typename T, typename Waiting>
void waitWhile(const std::atomic<T>& atom, Waiting waiting) {
    for (int spin = 0;; ++spin) {
        const T value = atom.load(std::memory_order_acquire);
        if (!waiting(value)) return;
        if (spin < 4096) {
            pause();
        } else {
            atom.wait(value, std::memory_order_acquire);
        }
    }
}

// A barrier that spins briefly before it sleeps: between the subtrees and the columns above them.
class Barrier {
public:
    explicit Barrier(unsigned parties) : parties_(parties) {}

    void wait() {
        const uint32_t generation = generation_.load(std::memory_order_acquire);
        if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == parties_) {
            arrived_.store(0, std::memory_order_relaxed);
            generation_.fetch_add(1, std::memory_order_acq_rel);
            generation_.notify_all();
            return;
        }
        waitWhile(generation_, [&](uint32_t now) { return now == generation; });
    }

private:
    const unsigned parties_;
    std::atomic<unsigned> arrived_{0};
    std::atomic<uint32_t> generation_{0};
};

// The process's solver threads, started on first use and kept for the process's life. One
// solution at a time uses them; an engine instance that finds them in use solves on its own
// thread alone, with the same result.
class SolverPool {
public:
    using Job = void (*)(void* context, unsigned index, unsigned parties);

    static SolverPool& instance() {
        static SolverPool* const pool = new SolverPool;  // never destroyed: its threads may still wait
        return *pool;
    }

    unsigned capacity() const { return capacity_; }

    // Runs job(context, index, parties) for index 0 (the calling thread) to parties - 1;
    // false, having run nothing, when another solution has the pool.
    bool tryRun(unsigned parties, Job job, void* context) {
        std::unique_lock<std::mutex> use(in_use_, std::try_to_lock);
        if (!use.owns_lock()) return false;
        startWorkers(parties - 1);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job_ = job;
            context_ = context;
            parties_ = parties;
            remaining_ = parties - 1;
            ++generation_;
        }
        wake_.notify_all();
        job(context, 0, parties);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return remaining_ == 0; });
        return true;
    }

private:
    SolverPool() {
        const unsigned hardware = std::thread::hardware_concurrency();
        capacity_ = std::clamp(hardware, 1u, most_threads);
    }

    void startWorkers(unsigned wanted) {
        while (workers_ < wanted) {
            const unsigned index = ++workers_;
            std::thread([this, index] { work(index); }).detach();
        }
    }

    void work(unsigned index) {
        uint64_t seen = 0;
        for (;;) {
            Job job;
            void* context;
            unsigned parties;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
                job = job_;
                context = context_;
                parties = parties_;
            }
            if (index >= parties) continue;
            job(context, index, parties);
            std::lock_guard<std::mutex> lock(mutex_);
            if (--remaining_ == 0) done_.notify_one();
        }
    }

    unsigned capacity_ = 1;
    unsigned workers_ = 0;
    std::mutex in_use_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    uint64_t generation_ = 0;
    Job job_ = nullptr;
    void* context_ = nullptr;
    unsigned parties_ = 0;
    unsigned remaining_ = 0;
};

uint64_t factorWork(const SparseSystem& system) {
    uint64_t work = 0;
    for (uint32_t j = 1; j <= system.n; ++j) {
        const uint64_t count = system.column_start[j + 1] - system.column_start[j];
        work += count * (count + 1) / 2;
    }
    return work;
}

std::atomic<int> forced_threads{-1};

void lowerTo(std::atomic<uint32_t>& value, uint32_t candidate) {
    uint32_t current = value.load(std::memory_order_relaxed);
    while (candidate < current && !value.compare_exchange_weak(current, candidate, std::memory_order_relaxed)) {
    }
}

// A column above the subtrees during one solution: its next part to take, its parts done,
// and whether its pivot failed.
struct TopColumn {
    std::atomic<uint32_t> next{0};
    std::atomic<uint32_t> done{0};
    std::atomic<bool> failed{false};
};

}  // namespace

// One solution's shared state for the threads.
struct NumericFactor::Run {
    NumericFactor* factor;
    Barrier barrier;
    std::unique_ptr<TopColumn[]> top;
    std::atomic<uint32_t> next_task{0};
    std::atomic<uint32_t> failure{0};
};

struct NumericFactor::Access {
    static void job(void* context, unsigned index, unsigned) {
        Run& run = *static_cast<Run*>(context);
        run.factor->run(run, index);
    }
};

bool NumericFactor::worthSolving(const SparseSystem& system) {
    const uint64_t work = factorWork(system);
    const uint64_t entries = system.column_start[system.n + 1] - system.column_start[1];
    return work >= least_work && work >= least_work_per_entry * entries;
}

unsigned NumericFactor::threadsFor(const SparseSystem& system, unsigned available) {
    const uint64_t work = factorWork(system);
    return static_cast<unsigned>(std::clamp<uint64_t>(work / work_per_thread, 1, std::max(available, 1u)));
}

unsigned NumericFactor::poolThreads() { return SolverPool::instance().capacity(); }

void NumericFactor::clear() { *this = NumericFactor{}; }

bool NumericFactor::sameStructure(const SparseSystem& system) const {
    if (system.n != n_ || system.coefficients != coefficients_ || column_start_.empty()) return false;
    const uint32_t entries = system.column_start[system.n + 1];
    return std::memcmp(system.column_start, column_start_.data(), (size_t{system.n} + 2) * sizeof(uint32_t)) == 0 &&
           std::memcmp(system.rows, rows_.data(), size_t{entries} * sizeof(uint32_t)) == 0 &&
           std::memcmp(system.positions, positions_.data(), size_t{entries} * sizeof(uint32_t)) == 0;
}

void NumericFactor::record(const SparseSystem& system, unsigned threads) {
    const uint32_t n = system.n;
    const uint32_t* const start = system.column_start;
    const uint32_t entries = start[n + 1];
    n_ = n;
    coefficients_ = system.coefficients;
    column_start_.assign(start, start + n + 2);
    rows_.assign(system.rows, system.rows + entries);
    positions_.assign(system.positions, system.positions + entries);
    usable_ = false;

    // The structure EPANET's factorisation builds: each column's rows strictly increasing and
    // below the column, each coefficient at its own place in Aij.
    for (uint32_t j = 1; j <= n; ++j) {
        for (uint32_t i = start[j]; i < start[j + 1]; ++i) {
            if (rows_[i] <= j || rows_[i] > n || (i > start[j] && rows_[i] <= rows_[i - 1])) return;
        }
    }
    {
        std::vector<bool> used(size_t{coefficients_} + 1, false);
        for (uint32_t i = start[1]; i < entries; ++i) {
            const uint32_t at = positions_[i];
            if (at > coefficients_ || used[at]) return;
            used[at] = true;
        }
    }

    // EPANET's list operations without the arithmetic. Every row that column k updates in
    // column j must be one of column j's own: then EPANET's temp holds nothing else when a
    // column starts, and each entry's sum is exactly the contributions recorded.
    std::vector<uint32_t> link(size_t{n} + 1, 0), first(size_t{n} + 1, 0), mark(size_t{n} + 1, 0);
    from_.assign(size_t{n} + 2, 0);
    contributions_.clear();
    contributions_.reserve(entries - start[1]);
    for (uint32_t j = 1; j <= n; ++j) {
        for (uint32_t i = start[j]; i < start[j + 1]; ++i) mark[rows_[i]] = j;
        for (uint32_t k = link[j]; k != 0;) {
            const uint32_t next = link[k];
            const uint32_t at = first[k];
            contributions_.push_back({at, start[k + 1]});
            for (uint32_t i = at + 1; i < start[k + 1]; ++i) {
                if (mark[rows_[i]] != j) return;
            }
            if (at + 1 < start[k + 1]) {
                first[k] = at + 1;
                const uint32_t row = rows_[at + 1];
                link[k] = link[row];
                link[row] = k;
            }
            k = next;
        }
        if (start[j] < start[j + 1]) {
            first[j] = start[j];
            const uint32_t row = rows_[start[j]];
            link[j] = link[row];
            link[row] = j;
        }
        from_[j + 1] = static_cast<uint32_t>(contributions_.size());
    }
    usable_ = true;
    schedule(threads);
}

void NumericFactor::schedule(unsigned threads) {
    const uint32_t n = n_;
    const uint32_t* const start = column_start_.data();
    threads_ = threads;
    // One part per thread, taken by whichever thread comes first: a thread the system
    // deschedules holds up no more than the part it has taken. (More, smaller parts were
    // slower: each part sums the pivot and searches its rows in every contribution.)
    parts_ = threads;
    const unsigned parts = parts_;
    std::vector<uint64_t> work(size_t{n} + 1, 0);
    uint64_t total = 0;
    for (uint32_t j = 1; j <= n; ++j) {
        uint64_t w = 1 + (start[j + 1] - start[j]);
        for (uint32_t c = from_[j]; c < from_[j + 1]; ++c) w += contributions_[c].end - contributions_[c].position;
        work[j] = w;
        total += w;
    }
    // The elimination tree: a column's parent is its first row. A subtree's work is at most
    // its parent's, so the columns above the cap form the tree's top.
    std::vector<uint64_t> subtree = work;
    for (uint32_t j = 1; j <= n; ++j) {
        if (start[j] < start[j + 1]) subtree[rows_[start[j]]] += subtree[j];
    }
    const uint64_t cap = threads > 1 ? total / (uint64_t{threads} * subtree_share) : total;
    std::vector<uint32_t> root(size_t{n} + 1, 0);
    std::vector<uint32_t> roots;
    top_.clear();
    for (uint32_t j = n; j >= 1; --j) {
        if (subtree[j] > cap) continue;
        const uint32_t parent = start[j] < start[j + 1] ? rows_[start[j]] : 0;
        if (parent == 0 || subtree[parent] > cap) {
            root[j] = j;
            roots.push_back(j);
        } else {
            root[j] = root[parent];
        }
    }
    std::sort(roots.begin(), roots.end(), [&](uint32_t a, uint32_t b) { return subtree[a] > subtree[b]; });
    std::vector<uint32_t> task_of(size_t{n} + 1, 0);
    task_start_.assign(roots.size() + 1, 0);
    for (size_t t = 0; t < roots.size(); ++t) task_of[roots[t]] = static_cast<uint32_t>(t);
    for (uint32_t j = 1; j <= n; ++j) {
        if (root[j] != 0) ++task_start_[task_of[root[j]] + 1];
    }
    for (size_t t = 0; t < roots.size(); ++t) task_start_[t + 1] += task_start_[t];
    tasks_.assign(task_start_.back(), 0);
    {
        std::vector<uint32_t> fill(task_start_.begin(), task_start_.end() - 1);
        for (uint32_t j = 1; j <= n; ++j) {
            if (root[j] != 0) {
                tasks_[fill[task_of[root[j]]]++] = j;
            } else {
                top_.push_back(j);
            }
        }
    }
    // Each column above the subtrees is split into parts of about equal work; every row's
    // work is one plus the contributions that reach it.
    top_split_.assign(top_.size() * (size_t{parts} + 1), 0);
    std::vector<uint32_t> place(size_t{n} + 1, 0);
    std::vector<uint64_t> row_work;
    for (size_t t = 0; t < top_.size(); ++t) {
        const uint32_t j = top_[t];
        uint32_t* const split = &top_split_[t * (size_t{parts} + 1)];
        const uint32_t count = start[j + 1] - start[j];
        std::fill(split, split + parts + 1, start[j + 1]);
        split[0] = start[j];
        if (work[j] < least_split_work || parts == 1 || count == 0) continue;
        row_work.assign(count, 1);
        for (uint32_t i = start[j]; i < start[j + 1]; ++i) place[rows_[i]] = i - start[j];
        for (uint32_t c = from_[j]; c < from_[j + 1]; ++c) {
            for (uint32_t i = contributions_[c].position + 1; i < contributions_[c].end; ++i) ++row_work[place[rows_[i]]];
        }
        uint64_t column_total = 0;
        for (uint64_t w : row_work) column_total += w;
        uint64_t so_far = 0;
        unsigned part = 1;
        for (uint32_t r = 0; r < count && part < parts; ++r) {
            so_far += row_work[r];
            while (part < parts && so_far * parts >= column_total * part) split[part++] = start[j] + r + 1;
        }
    }
}

bool NumericFactor::column(uint32_t j, uint32_t first, uint32_t end, bool whole, bool pivot_here,
                           std::vector<double>& sums) {
    const uint32_t* const rows = rows_.data();
    double* const values = values_.data();
    double* const sum = sums.data();
    double diagonal = 0.0;
    const uint32_t lowest = first < end ? rows[first] : 0;
    const uint32_t highest = first < end ? rows[end - 1] : 0;
    for (uint32_t c = from_[j]; c < from_[j + 1]; ++c) {
        const Contribution contribution = contributions_[c];
        const double l = values[contribution.position];
        diagonal += l * l;
        if (first == end) continue;
        uint32_t from = contribution.position + 1;
        uint32_t to = contribution.end;
        if (!whole) {
            from = static_cast<uint32_t>(std::lower_bound(rows + from, rows + to, lowest) - rows);
            to = static_cast<uint32_t>(std::upper_bound(rows + from, rows + to, highest) - rows);
        }
        for (uint32_t i = from; i < to; ++i) sum[rows[i]] += values[i] * l;
    }
    double pivot = pivots_in_[j] - diagonal;
    if (pivot <= 0.0) {
        for (uint32_t i = first; i < end; ++i) sum[rows[i]] = 0.0;
        return false;
    }
    pivot = guestSqrt(pivot);
    if (pivot_here) pivots_[j] = pivot;
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t row = rows[i];
        values[i] = (values[i] - sum[row]) / pivot;
        sum[row] = 0.0;
    }
    return true;
}

void NumericFactor::run(Run& run, unsigned index) {
    std::vector<double>& sums = sums_[index];
    const uint32_t tasks = static_cast<uint32_t>(task_start_.size() - 1);
    for (uint32_t t; (t = run.next_task.fetch_add(1, std::memory_order_relaxed)) < tasks;) {
        for (uint32_t i = task_start_[t]; i < task_start_[t + 1]; ++i) {
            const uint32_t j = tasks_[i];
            if (j > run.failure.load(std::memory_order_relaxed)) break;
            if (!column(j, column_start_[j], column_start_[j + 1], true, true, sums)) {
                lowerTo(run.failure, j);
                break;
            }
        }
    }
    if (top_.empty()) return;
    run.barrier.wait();
    // A column's failure is seen by every thread once all its parts are done, so all of them
    // stop at the same column.
    const uint32_t limit = run.failure.load(std::memory_order_relaxed);
    for (size_t t = 0; t < top_.size(); ++t) {
        const uint32_t j = top_[t];
        if (j > limit) break;
        const uint32_t* const split = &top_split_[t * (size_t{parts_} + 1)];
        TopColumn& state = run.top[t];
        for (uint32_t part; (part = state.next.fetch_add(1, std::memory_order_relaxed)) < parts_;) {
            // An empty part has nothing to do: part 0 checks the pivot.
            if (part == 0 || split[part] < split[part + 1]) {
                const bool whole = split[part] == column_start_[j] && split[part + 1] == column_start_[j + 1];
                if (!column(j, split[part], split[part + 1], whole, part == 0, sums)) {
                    state.failed.store(true, std::memory_order_relaxed);
                }
            }
            if (state.done.fetch_add(1, std::memory_order_release) + 1 == parts_) state.done.notify_all();
        }
        // Until the column's last part is done.
        waitWhile(state.done, [&](uint32_t done) { return done < parts_; });
        if (state.failed.load(std::memory_order_relaxed)) {
            lowerTo(run.failure, j);
            break;
        }
    }
}

void NumericFactor::substitute(double* right_side) const {
    const uint32_t* const start = column_start_.data();
    const uint32_t* const rows = rows_.data();
    const double* const values = values_.data();
    double* const b = right_side;
    for (uint32_t j = 1; j <= n_; ++j) {
        const double bj = b[j] / pivots_[j];
        b[j] = bj;
        for (uint32_t i = start[j]; i < start[j + 1]; ++i) b[rows[i]] -= values[i] * bj;
    }
    for (uint32_t j = n_; j >= 1; --j) {
        double bj = b[j];
        for (uint32_t i = start[j]; i < start[j + 1]; ++i) bj -= values[i] * b[rows[i]];
        b[j] = bj / pivots_[j];
    }
}

void setSolverThreads(int threads) { forced_threads.store(threads); }

uint32_t NumericFactor::solveGuest(uint8_t* memory, uint64_t memory_size, uint32_t project, uint32_t n) {
    const int forced = forced_threads.load();
    if (forced == 0 || n == 0 || n >= UINT32_MAX / 2) return not_solved;
    auto inside = [&](uint64_t address, uint64_t bytes, uint64_t alignment) {
        return address % alignment == 0 && address <= memory_size && bytes <= memory_size - address;
    };
    auto word = [&](uint32_t address) {
        uint32_t value;
        std::memcpy(&value, memory + address, sizeof value);
        return value;
    };
    if (!inside(project, uint64_t{layout::aii} + 64, 4)) return not_solved;
    const uint32_t xlnz = word(project + layout::xlnz);
    if (!inside(xlnz, (uint64_t{n} + 2) * 4, 4)) return not_solved;
    SparseSystem system;
    system.n = n;
    system.coefficients = word(project + layout::ncoeffs);
    system.column_start = reinterpret_cast<const uint32_t*>(memory + xlnz);
    const Choice choice{xlnz, word(project + layout::nzsub), n, system.coefficients, system.column_start[n + 1]};
    if (forced < 0 && choice == choice_ && !choice_solves_) return not_solved;
    for (uint32_t j = 1; j <= n; ++j) {
        if (system.column_start[j + 1] < system.column_start[j]) return not_solved;
    }
    const uint64_t entries = system.column_start[n + 1];
    const uint32_t aii = word(project + layout::aii), aij = word(project + layout::aij), f = word(project + layout::f);
    const uint32_t nzsub = choice.rows, lnz = word(project + layout::lnz);
    const uint64_t vector_bytes = (uint64_t{n} + 1) * 8, aij_bytes = (uint64_t{system.coefficients} + 1) * 8;
    if (system.coefficients >= UINT32_MAX / 8 || !inside(aii, vector_bytes, 8) || !inside(aij, aij_bytes, 8) ||
        !inside(f, vector_bytes, 8) || !inside(nzsub, entries * 4, 4) || !inside(lnz, entries * 4, 4)) {
        return not_solved;
    }
    // Written in place by EPANET's loop, so never overlapping.
    auto apart = [](uint64_t a, uint64_t a_bytes, uint64_t b, uint64_t b_bytes) {
        return a + a_bytes <= b || b + b_bytes <= a;
    };
    if (!apart(aii, vector_bytes, aij, aij_bytes) || !apart(aii, vector_bytes, f, vector_bytes) ||
        !apart(aij, aij_bytes, f, vector_bytes)) {
        return not_solved;
    }
    system.diagonal = reinterpret_cast<double*>(memory + aii);
    system.off_diagonal = reinterpret_cast<double*>(memory + aij);
    system.right_side = reinterpret_cast<double*>(memory + f);
    system.rows = reinterpret_cast<const uint32_t*>(memory + nzsub);
    system.positions = reinterpret_cast<const uint32_t*>(memory + lnz);
    unsigned threads = forced > 0 ? static_cast<unsigned>(forced) : 0;
    if (forced < 0) {
        if (!(choice == choice_)) {
            choice_ = choice;
            choice_solves_ = worthSolving(system);
        }
        if (!choice_solves_) return not_solved;
        threads = threadsFor(system, poolThreads());
    }
    return solve(system, threads);
}

uint32_t NumericFactor::solve(const SparseSystem& system, unsigned threads) {
    threads = std::clamp(threads, 1u, SolverPool::instance().capacity());
    if (!sameStructure(system)) {
        const Choice choice = choice_;
        const bool solves = choice_solves_;
        clear();
        choice_ = choice;
        choice_solves_ = solves;
        record(system, threads);
    } else if (usable_ && threads_ != threads) {
        schedule(threads);
    }
    if (!usable_) return not_solved;

    const uint32_t n = n_;
    const uint32_t* const start = column_start_.data();
    const uint32_t entries = start[n + 1];
    values_.resize(entries);
    for (uint32_t i = start[1]; i < entries; ++i) values_[i] = system.off_diagonal[positions_[i]];
    pivots_in_.assign(system.diagonal, system.diagonal + n + 1);
    pivots_.assign(size_t{n} + 1, 0.0);

    unsigned parties = threads;
    Run run{this, Barrier(parties), std::make_unique<TopColumn[]>(top_.size()), {}, {}};
    run.failure.store(n + 1);
    if (sums_.size() < parties) sums_.resize(parties);
    for (unsigned t = 0; t < parties; ++t) sums_[t].resize(size_t{n} + 1, 0.0);
    if (parties == 1 || !SolverPool::instance().tryRun(parties, &Access::job, &run)) {
        // Alone: one thread takes every part in turn, with the same sums.
        Run alone{this, Barrier(1), std::make_unique<TopColumn[]>(top_.size()), {}, {}};
        alone.failure.store(n + 1);
        this->run(alone, 0);
        run.failure.store(alone.failure.load());
    }
    const uint32_t failure = run.failure.load();

    // What EPANET's loop has written when it stops: every column before the failing one.
    for (uint32_t i = start[1]; i < start[failure]; ++i) system.off_diagonal[positions_[i]] = values_[i];
    for (uint32_t j = 1; j < failure; ++j) system.diagonal[j] = pivots_[j];
    if (failure <= n) return failure;
    substitute(system.right_side);
    return 0;
}

}  // namespace wdn::engine
