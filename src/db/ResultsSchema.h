#pragma once

// The tables of a results database, shared by the writer that creates them and the merge that
// checks and combines finished files. The schema is an external interface: the desktop
// application reads the file with fixed queries.

namespace netsim {

// The value of info.version in every file this engine writes.
inline constexpr int kResultsVersion = 2;

// No primary keys are declared; the foreign keys document the joins only.
inline constexpr const char* kResultsSchemaScript =
    "BEGIN;"
    "create table active_resource (id integer not null, name text not null, type integer not null);"
    "create table job (id integer not null, active_resource_id integer not null, task_id integer not null, "
    "start_time real, end_time real, color_code integer not null, "
    "foreign key (active_resource_id) references active_resource(id), foreign key (task_id) references task(id));"
    "create table dropped_frame_stat (active_resource_id integer, flow_name text, reason integer, "
    "dropped_time real, run_id integer, "
    "foreign key (active_resource_id) references active_resource(id), foreign key (run_id) references run_info(id));"
    "create table latency (timer_id integer not null, latency_time real, run_id integer not null, "
    "foreign key (run_id) references run_info(id), foreign key (timer_id) references timer(id));"
    "create table run_info (id integer not null, seed integer not null, start_time timestamp, "
    "end_time timestamp, color_code_count integer);"
    "create table info (start_time timestamp, end_time timestamp, simulated_time real, run_count integer, "
    "topology_filename text, topology text, version integer not null);"
    "create table port_stat (active_resource_id integer, flow_name text, bit_count integer, frame_count integer, "
    "color_code integer, run_id integer, "
    "foreign key (active_resource_id) references active_resource(id), foreign key (run_id) references run_info(id));"
    "create table frame_buffer_utilization (active_resource_id integer not null, max_memory integer not null, "
    "percentage real, dropped_frame_count integer, transmitted_frame_count integer, run_id integer not null, "
    "foreign key (active_resource_id) references active_resource(id), foreign key (run_id) references run_info(id));"
    "create table task (id integer not null, name text not null);"
    "create table timer (id integer not null, name text not null, flow_name text, sampled_from text, "
    "sampled_to text);"
    "create table utilization (active_resource_id integer not null, percentage real, run_id integer not null, "
    "foreign key (active_resource_id) references active_resource(id), foreign key (run_id) references run_info(id));"
    "create table message (run_id integer, type integer, message_text text, "
    "foreign key (run_id) references run_info(id));"
    "create table packet_counter (active_resource_id integer not null, run_id integer not null, "
    "type text not null, count integer not null, "
    "foreign key (active_resource_id) references active_resource(id), foreign key (run_id) references run_info(id));"
    "insert into info (start_time, version) values(strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime'), 2);"
    "COMMIT;";

// Created at the end of a batch's last run.
inline constexpr const char* kResultsIndexScript =
    "BEGIN;"
    "create index latency_idx on latency(timer_id);"
    "create index job_idx1 on job (active_resource_id, start_time, end_time);"
    "create index task_idx1 on task(id);"
    "COMMIT;";

// The names of the tables, in the order the script creates them.
inline constexpr const char* kResultsTables[] = {
    "active_resource", "job", "dropped_frame_stat", "latency", "run_info", "info", "port_stat",
    "frame_buffer_utilization", "task", "timer", "utilization", "message", "packet_counter",
};

}  // namespace netsim
