#pragma once

// The classic EPANET 2 toolkit interface over one process-wide project, served by the
// OWA EPANET 2.3.5 engine compiled into this program. Codes are EPANET's own: 0 success,
// below 100 a warning, 100 and above an error; 900 (wdn::engine_failed_code) once the
// engine has failed. ENopen replaces a project that is still open; without a project
// ENclose returns 0, ENgeterror works, and every other call returns 102.

#ifdef __cplusplus
extern "C" {
#endif

// Longest identifier (ENgetlinkid, ENgetnodeid fill EN_MAXID + 1 bytes) and longest message
#define EN_MAXID 31
#define EN_MAXMSG 255

// Object counts (ENgetcount)
#define EN_NODECOUNT 0
#define EN_TANKCOUNT 1
#define EN_LINKCOUNT 2
#define EN_PATCOUNT 3
#define EN_CURVECOUNT 4
#define EN_CONTROLCOUNT 5

// Node types (ENgetnodetype)
#define EN_JUNCTION 0
#define EN_RESERVOIR 1
#define EN_TANK 2

// Link types (ENgetlinktype)
#define EN_CVPIPE 0
#define EN_PIPE 1
#define EN_PUMP 2

// Node values (ENgetnodevalue)
#define EN_ELEVATION 0
#define EN_BASEDEMAND 1
#define EN_DEMAND 9
#define EN_HEAD 10
#define EN_PRESSURE 11
#define EN_DEMANDFLOW 31     // consumer demand delivered
#define EN_FULLDEMAND 32     // consumer demand requested

// Link values (ENgetlinkvalue, ENsetlinkvalue)
#define EN_DIAMETER 0
#define EN_LENGTH 1
#define EN_INITSTATUS 4
#define EN_FLOW 8
#define EN_STATUS 11

// Time parameters (ENgettimeparam, ENsettimeparam)
#define EN_DURATION 0
#define EN_HYDSTEP 1

// Options (ENgetoption)
#define EN_PRESS_UNITS 25

// Pressure units (EN_PRESS_UNITS)
#define EN_PSI 0
#define EN_KPA 1
#define EN_METERS 2
#define EN_BAR 3
#define EN_FEET 4

// Demand models (ENsetdemandmodel): demand-driven, pressure-driven
#define EN_DDA 0
#define EN_PDA 1

int ENopen(const char* input_file, const char* report_file, const char* output_file);
int ENclose(void);
int ENopenH(void);
int ENinitH(int init_flag);
int ENrunH(long* current_time);
int ENnextH(long* time_step);
int ENcloseH(void);
int ENgetcount(int object, int* count);
int ENgetlinkindex(const char* id, int* index);
int ENgetlinkid(int index, char* id);
int ENgetlinktype(int index, int* link_type);
int ENgetlinknodes(int index, int* node1, int* node2);
int ENgetlinkvalue(int index, int property, float* value);
// One property of every link (every node), values[i] for index i + 1; `values` holds as
// many entries as ENgetcount gives for links (nodes).
int ENgetlinkvalues(int property, float* values);
int ENsetlinkvalue(int index, int property, float value);
int ENgetnodeindex(const char* id, int* index);
int ENgetnodeid(int index, char* id);
int ENgetnodetype(int index, int* node_type);
int ENgetnodevalue(int index, int property, float* value);
int ENgetnodevalues(int property, float* values);
int ENgettimeparam(int parameter, long* value);
int ENsettimeparam(int parameter, long value);
int ENgetoption(int option, float* value);
// The demand model of the runs that follow, with the pressures below which a node receives no
// demand and above which it receives all of it, and the exponent between them.
int ENsetdemandmodel(int model, double minimum_pressure, double required_pressure, double exponent);
int ENsaveinpfile(const char* file_name);
// EPANET's text for `code`, cut to fit `max_length` bytes with its terminator.
int ENgeterror(int code, char* message, int max_length);

#ifdef __cplusplus
}
#endif
