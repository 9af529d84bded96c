// A small typed app written from the page author's reference alone: it asks the host for its
// settings, then runs every client call against the local store and a WebDAV server, and the
// errors an author meets. Each step is told to the host as "step:name/NAME/result/TEXT/".
interface AppConfig {
    dav: string;
    slow: string;
    edges: string;
    refused: string;
    stalled?: string;
}

interface Note {
    id: number;
    title: string;
    body?: string;
    updated: string;
}

const client: FmxClient = fmxClient();

function explain(error: unknown): string {
    if (error instanceof FmxError) {
        return `${error.kind} ${error.status}: ${error.message}`;
    }
    return `thrown: ${String(error)}`;
}

function tell(name: string, result: string): Promise<Record<string, never>> {
    const status = document.getElementById("status");
    if (status) {
        status.textContent = `${name}: ${result}`;
    }
    return client.send("step", { name, result });
}

async function step(name: string, run: () => Promise<string>): Promise<void> {
    let result: string;
    try {
        result = await run();
    } catch (error) {
        result = `rejected ${explain(error)}`;
    }
    await tell(name, result);
}

function wait(ms: number): Promise<void> {
    return new Promise<void>((resolve) => { setTimeout(resolve, ms); });
}

async function hostCalls(): Promise<void> {
    await step("host-list", async () => {
        const notes = await client.host<Note[]>("GET", "/app/Document/list", { search: "" });
        return `${notes.length} notes`;
    });
    await step("host-save-get", async () => {
        const saved = await client.host<Note>("POST", "/app/Document/save",
                                              { title: "Road, day 1", body: "a & b = c\nline 2" });
        const again = await client.host<Note>("GET", `/app/Document/get/id/${saved.id}`);
        return again.body === "a & b = c\nline 2" ? "same body" : `body ${again.body}`;
    });
    await step("send", async () => JSON.stringify(await client.send("hello", { n: 1 })));
    await step("bad-host-data", () => client.host("GET", "/app/Document/get/id/x").then(String));
    await step("host-refused", () => client.host("GET", "/app/Document;x/list").then(String));
}

async function localStore(): Promise<void> {
    const folder: FmxStoragePlace = { host: "localhost", key: "app", path: "notes" };
    const file: FmxStorageFile = { ...folder, name: "page.pdf" };
    const pdf = `${fmx.storageLocation("DataLocation")}/app/notes/page.pdf`;
    await step("local-list", async () => {
        await client.list(folder);
        if (!fmx.createPDF(pdf, "0,0,800,600", "")) {
            return "no PDF";
        }
        const entries = await client.list(folder);
        return entries.map((entry) => `${entry.name}${entry.size > 0 ? "+" : "0"}`).join(",");
    });
    await step("local-download-upload", async () =>
        `${await client.download(file)}, ${await client.upload(file)}`);
}

async function davStore(config: AppConfig): Promise<void> {
    const folder: FmxStoragePlace = { host: config.dav, key: "app", path: "notes" };
    const file: FmxStorageFile = { ...folder, name: "page.pdf" };
    await step("dav-upload-list", async () => {
        let last = 0;
        await client.upload(file, { onProgress: (p: FmxProgress) => { last = p.percent || last; } });
        const entries = await client.list(folder);
        const found = entries.filter((entry) => entry.name === "page.pdf" && !entry.folder);
        return `${found.length} found, progress ${last}`;
    });
    await step("dav-download", () => client.download(file));
    await step("dav-bytes", async () => {
        const bytes: Uint8Array = await client.transfer(
            "GET", `${config.dav}/userdata/app/notes/page.pdf`, null, { binary: true });
        return String.fromCharCode(bytes[0], bytes[1], bytes[2], bytes[3]);
    });
    await step("dav-remove", async () => {
        const removed = await client.remove(file);
        const entries = await client.list(folder);
        return `${removed}, ${entries.length} left`;
    });
    await step("dav-404", () => client.download({ ...folder, name: "absent.pdf" }));
}

async function failures(config: AppConfig): Promise<void> {
    // The slow server takes its time over a file of this name.
    const slow: FmxStorageFile = { host: config.slow, key: "app", path: "notes", name: "slow" };
    fmx.createPDF(`${fmx.storageLocation("DataLocation")}/app/notes/slow`, "0,0,800,600", "");
    await step("server-down", () => client.transfer("GET", `${config.refused}/x`));
    await step("http-401", () => client.upload({ ...slow, host: `${config.edges}/auth` }));
    await step("cancel-download", async () => {
        const download = client.download(slow);
        await wait(300);
        download.cancel();
        return download;
    });
    await step("cancel-upload", async () => {
        const upload = client.upload(slow);
        await wait(300);
        upload.cancel();
        return upload;
    });
}

async function stalled(url: string): Promise<void> {
    await step("timeout", async () => {
        const started = Date.now();
        try {
            return await client.transfer("GET", url, null, { timeout: { connect: 2, idle: 1 } });
        } finally {
            await tell("timeout-seconds", String(Math.round((Date.now() - started) / 1000)));
        }
    });
}

client.on("error", (error: FmxError) => { tell("stray-error", explain(error)); });

client.ready()
    .then(() => client.host<AppConfig>("GET", "/app/Config/get"))
    .then(async (config) => {
        if (config.stalled) {
            await stalled(config.stalled);
        } else {
            await hostCalls();
            await localStore();
            await davStore(config);
            await failures(config);
        }
        await client.send("finished");
    })
    .catch((error: unknown) => tell("crashed", explain(error)));
