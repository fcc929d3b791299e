package com.larkspan.simulator.tests;

import com.larkspan.simulator.SimulationException;
import com.larkspan.simulator.SimulationInfo;
import com.larkspan.simulator.SimulatorProxy;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * The engine library driven from a real JVM. Arguments: fixtures directory, scratch directory,
 * examples directory.
 */
public final class JvmHostTest {
    private static final Checks checks = new Checks();
    private static final SimulatorProxy engine = new SimulatorProxy();

    public static void main(String[] args) throws Exception {
        Path fixtures = Path.of(args[0]);
        Path scratch = Path.of(args[1]);
        Files.createDirectories(scratch);
        for (String name : new String[] {"bad.db", "runs.db", "long.db", "vehicle.db", "times.db", "replay.db",
                "noreplay.db"}) {
            Files.deleteIfExists(scratch.resolve(name));
        }
        String emptyNetwork = fixtures.resolve("empty-network.orvo").toString();

        // Before any run every figure is zero.
        SimulationInfo info = new SimulationInfo();
        info.elapsedTime = -1;
        info.droppedFrames = -1;
        info.eventsProcessed = -1;
        engine.getSimulationInfo(info);
        checks.equal("elapsed before any run", 0.0, info.elapsedTime);
        checks.equal("dropped before any run", 0L, info.droppedFrames);
        checks.equal("events before any run", 0L, info.eventsProcessed);

        expectError("null topology path", () -> engine.readFile(null, "x.db", 1, false, 1, 1),
                "aORVOFilePath is NULL!", "", "", 0);
        Path bad = scratch.resolve("bad.orvo");
        Files.writeString(bad, "<Network version=\"39\"/>");
        expectError("old version", () -> engine.readFile(bad.toString(), scratch.resolve("bad.db").toString(), 1,
                false, 1, 1),
                "The Network element attribute 'version' differ from 40: This version of ORVO Simulator can only "
                        + "read RERURU v40 files",
                "OrvoSystemModel::validateZavuRivVersion", "simulator/OrvoSystemModel", 456);

        // A distribution file that cannot be read is an error of the load, not the end of the
        // process: the JVM goes on with the next call.
        Path times = scratch.resolve("times.orvo");
        Files.writeString(times, "<Network version=\"40\"><IPDUs><Ipdu name=\"I1\" bitSize=\"8\" period=\"0.001\" "
                + "offset=\"0\" sourceHost=\"H1\"/></IPDUs><Hosts><Host name=\"H1\"><Tasks><Task name=\"PduSwTx\" "
                + "dataFrame=\"I1\" executionTime=\"/nonexistent/times.txt\"/></Tasks></Host></Hosts></Network>");
        expectError("missing distribution file", () -> engine.readFile(times.toString(),
                scratch.resolve("times.db").toString(), 1, false, 1, 1),
                "Could not open distribution file '/nonexistent/times.txt'", "Distribution::readLatenciesFromFile",
                "simulator/ExecutionTime", 60);

        // A run, and its figures afterwards; two runs in a row each start from a fresh context.
        for (int run = 1; run <= 2; run++) {
            checks.check("readFile",
                    engine.readFile(emptyNetwork, scratch.resolve("runs.db").toString(), 42, false, run, 2));
            checks.equal("first flow id of run " + run, 6, EngineLoad.takeNextFlowId());
            engine.startSimulation(2.0);
        }
        engine.getSimulationInfo(info);
        checks.equal("elapsed after a run", 2.0, info.elapsedTime);
        checks.equal("events after a run", 2L, info.eventsProcessed);
        checks.equal("dropped after a run", 0L, info.droppedFrames);

        // A real network: hosts, switches and IPDU traffic.
        String vehicle = Path.of(args[2]).resolve("vehicle-network.orvo").toString();
        checks.check("readFile vehicle network", engine.readFile(vehicle, scratch.resolve("vehicle.db").toString(), 3,
                false, 1, 1));
        engine.startSimulation(0.1);
        engine.getSimulationInfo(info);
        checks.equal("vehicle network elapsed", 0.1, info.elapsedTime);
        checks.check("vehicle network events", info.eventsProcessed > 1000);
        checks.equal("vehicle network dropped", 0L, info.droppedFrames);
        checks.check("vehicle network results", Files.size(scratch.resolve("vehicle.db")) > 0);

        // Recorded traffic: the capture files are found through the capture paths the host sets;
        // a path that does not exist is left out, never an error.
        String cameraReplay = Path.of(args[2]).resolve("camera-replay.orvo").toString();
        engine.setCapturePaths("/nonexistent/captures;" + args[2]);
        checks.check("readFile camera replay", engine.readFile(cameraReplay, scratch.resolve("replay.db").toString(),
                3, false, 1, 1));
        engine.startSimulation(0.1);
        engine.getSimulationInfo(info);
        checks.equal("camera replay elapsed", 0.1, info.elapsedTime);
        checks.check("camera replay events", info.eventsProcessed > 100);
        checks.equal("camera replay dropped", 0L, info.droppedFrames);
        engine.setCapturePaths("");
        expectError("capture file not found", () -> engine.readFile(cameraReplay,
                scratch.resolve("noreplay.db").toString(), 3, false, 1, 1),
                "Capture file not found: [front-camera.pcap]", "orvo::resolveCaptureFile", "simulator/CaptureFile", 0);

        // A stop from another thread ends a run that would otherwise take hours.
        engine.setCapturePaths("/captures/a;/captures/b");
        engine.readFile(emptyNetwork, scratch.resolve("long.db").toString(), 7, true, 1, 1);
        EngineLoad.startTicker();
        Thread stopper = new Thread(() -> {
            SimulationInfo live = new SimulationInfo();
            try {
                do {
                    Thread.sleep(5);
                    engine.getSimulationInfo(live);
                } while (live.eventsProcessed < 50_000);
                engine.stopSimulation();
            } catch (Exception e) {
                throw new RuntimeException(e);
            }
        });
        stopper.start();
        engine.startSimulation(1.0e6);
        stopper.join();
        engine.getSimulationInfo(info);
        checks.check("stopped run ended early", info.elapsedTime < 1.0e6);
        checks.equal("stopped at a poll", 2L, (info.eventsProcessed - 2) % 10_000 + 2);

        checks.finish();
    }

    interface Call {
        void run() throws SimulationException;
    }

    private static void expectError(String what, Call call, String message, String function, String file,
            int line) {
        try {
            call.run();
            checks.fail(what + ": no exception");
        } catch (SimulationException e) {
            checks.equal(what + " message", message, e.getMessage());
            checks.equal(what + " function", function, e.function);
            checks.equal(what + " file", file, e.fileName);
            checks.equal(what + " line", line, e.line);
        }
    }
}
