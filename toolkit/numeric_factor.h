#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wdn::engine {

// EPANET's linear solution of each hydraulic trial (smatrix.c's linsolve: a left-looking
// sparse Cholesky factorisation over the factor its ordering gives, then forward and back
// substitution), computed on several threads with every value bit for bit as EPANET's loop
// gives it.
//
// EPANET adds column k's updates into column j in the order of its linked lists (link,
// first), and that order depends on the factor's structure only. It is recorded once per
// structure by the same list operations without arithmetic; every entry's sum, the
// diagonal's included, is then taken in that order, wherever and whenever it is computed.
// Columns of independent subtrees of the elimination tree run on different threads, each
// thread with its own accumulator; the columns above them, where the factor is densest, run
// one after another with each column's rows split among the threads (each row's sum keeps its
// order). So the results do not depend on the number of threads.
//
// The first column whose pivot is not positive is the one EPANET's loop stops at: every
// column before it is computed from the same values in both, and no column after it can come
// first. Its column and every later one are left as they were; those before it are written
// back, as EPANET leaves them.

// The guest's matrix as host pointers; the indices are EPANET's (1-based).
struct SparseSystem {
    uint32_t n = 0;          // equations (junctions)
    uint32_t coefficients = 0;  // Ncoeffs: Aij holds coefficients + 1 values
    double* diagonal = nullptr;     // Aii[0..n]
    double* off_diagonal = nullptr; // Aij[0..coefficients]
    double* right_side = nullptr;   // F[0..n], the solution on return
    const uint32_t* column_start = nullptr;  // XLNZ[0..n+1]
    const uint32_t* rows = nullptr;          // NZSUB[0..XLNZ[n+1])
    const uint32_t* positions = nullptr;     // LNZ[0..XLNZ[n+1])
};

class NumericFactor {
public:
    // solve's answer when it does not solve the system: the guest's own loop must.
    static constexpr uint32_t not_solved = UINT32_MAX;

    // Solves as EPANET's linsolve does and returns what it returns (0, or the column whose
    // pivot is not positive), or not_solved when the structure is not one EPANET's
    // factorisation builds (then nothing was written). `threads` is at least 1.
    uint32_t solve(const SparseSystem& system, unsigned threads);

    // Whether the system is large enough, in the work of its factorisation, for the copies in
    // and out and the threads to pay off; small systems (trees, mostly branched networks,
    // small grids) are left to the guest's own loop.
    static bool worthSolving(const SparseSystem& system);

    // The threads a system of this work is given, at most `available`.
    static unsigned threadsFor(const SparseSystem& system, unsigned available);

    // The most threads a solution may use: the machine's, at most four.
    static unsigned poolThreads();

    // EPANET's linsolve(&project->hydraulics.smatrix, n) on guest memory, with the Smatrix at
    // its pinned place in the project: what it returns, or not_solved when the guest's own
    // loop is to solve (a small system, or arrays that are not where a well-formed matrix's
    // are; the guest then meets them as before).
    uint32_t solveGuest(uint8_t* memory, uint64_t memory_size, uint32_t project, uint32_t n);

    // Forgets the recorded structure and gives its memory back.
    void clear();

private:
    struct Contribution {
        uint32_t position;  // where column k holds row j
        uint32_t end;       // the end of column k (XLNZ[k + 1])
    };

    struct Run;
    struct Access;

    bool sameStructure(const SparseSystem& system) const;
    void record(const SparseSystem& system, unsigned threads);
    void schedule(unsigned threads);
    void run(Run& run, unsigned index);
    bool column(uint32_t j, uint32_t first, uint32_t end, bool whole, bool pivot_here, std::vector<double>& sums);
    void substitute(double* right_side) const;

    // The structure the record was made for, compared on every call.
    uint32_t n_ = 0;
    uint32_t coefficients_ = 0;
    unsigned threads_ = 0;  // the schedule's
    unsigned parts_ = 0;    // each column above the subtrees is split into these
    bool usable_ = false;  // the structure is one EPANET builds
    std::vector<uint32_t> column_start_;
    std::vector<uint32_t> rows_;
    std::vector<uint32_t> positions_;

    // Column j's contributions in EPANET's order: contributions_[from_[j] .. from_[j + 1]).
    std::vector<uint32_t> from_;
    std::vector<Contribution> contributions_;
    // Subtrees, each a list of columns in increasing order: tasks_[task_start_[t] ..
    // task_start_[t + 1]), the heaviest first; then the columns above them in increasing
    // order, each with parts_ + 1 row positions that split it (empty parts at the end of a
    // column too light to split).
    std::vector<uint32_t> task_start_;
    std::vector<uint32_t> tasks_;
    std::vector<uint32_t> top_;
    std::vector<uint32_t> top_split_;

    // worthSolving's answer for the structure at these addresses and sizes.
    struct Choice {
        uint32_t column_start = 0, rows = 0, n = 0, coefficients = 0, entries = 0;
        bool operator==(const Choice&) const = default;
    };
    Choice choice_;
    bool choice_solves_ = false;

    // Per solve: the values by position, the diagonal before and after.
    std::vector<double> values_;
    std::vector<double> pivots_in_;
    std::vector<double> pivots_;
    std::vector<std::vector<double>> sums_;  // one accumulator per thread, zero between uses
};

// For the tests: -1 (the default) chooses by the system's size; 0 leaves every system to the
// guest's own loop; N solves every well-formed system on the host with N threads.
void setSolverThreads(int threads);

}  // namespace wdn::engine
