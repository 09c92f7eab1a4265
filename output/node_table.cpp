/*
 * Writes the node table, one row per vertex in the order of graph.vertices, between a fixed header
 * and a fixed end. formatNodeTable makes the text and writeNodeTable finishes the file, opening it
 * first if openAhead left it closed.
 */
#include "output/row_blocks.h"
#include "output/table_fields.h"
#include "output/table_texts.h"
#include "output/tables.h"
#include "output/writers.h"
#include "output/writing.h"

namespace wdn {

TextOutput formatNodeTable(const std::string& node_table_name, const GraphTables& graph, std::launch launch) {
    TextOutput table;
    table.openAhead(node_table_name);
    table.text(table_texts::node_table_header);
    // Blocks can run on several threads, so the lambda only reads the graph and writes to its own
    // rows, not to table. 40000 vertices make two blocks, [0, 32768) and [32768, 40000); none make
    // one block without rows.
    formatRowBlocks(table, graph.vertices.size(), launch, [&graph](TextOutput& rows, size_t, size_t first, size_t last) {
        for (size_t v = first; v < last; ++v) {
            const Vertex& vertex = graph.vertices[v];
            textField(rows, vertex.id);
            numberField(rows, vertex.elevation);
            numberField(rows, vertex.demand);
            numberField(rows, vertex.x);
            numberField(rows, vertex.y);
            integerField(rows, vertex.type);
            integerField(rows, vertex.zone);
            rows.text(table_texts::row_end);
        }
    });
    table.text(table_texts::table_end);
    return table;
}

Status writeNodeTable(const std::string& node_table_name, TextOutput& formatted) {
    return finishWriting(node_table_name, formatted.isOpen() || formatted.open(node_table_name), formatted);
}

Status writeNodeTable(const std::string& node_table_name, const GraphTables& graph) {
    TextOutput formatted = formatNodeTable(node_table_name, graph);
    return writeNodeTable(node_table_name, formatted);
}

}  // namespace wdn
