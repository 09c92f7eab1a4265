#include "output/table_fields.h"
#include "output/table_texts.h"
#include "output/tables.h"
#include "output/writers.h"
#include "output/writing.h"

namespace wdn {

TextOutput formatNodeTable(const std::string& node_table_name, const GraphTables& graph) {
    TextOutput table;
    table.openAhead(node_table_name);
    table.text(table_texts::node_table_header);
    for (const Vertex& vertex : graph.vertices) {
        textField(table, vertex.id);
        numberField(table, vertex.elevation);
        numberField(table, vertex.demand);
        numberField(table, vertex.x);
        numberField(table, vertex.y);
        integerField(table, vertex.type);
        integerField(table, vertex.zone);
        table.text(table_texts::row_end);
    }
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
